// The data layer's public headers for the layers above stand without the ODBC
// and Windows headers: this file fails to compile when either brings one in.

#include "CData.h"
#include "Recordset.h"

#if defined(SQL_SUCCESS) || defined(SQL_NULL_HSTMT) || defined(SQL_API) || defined(ODBCVER)
#error "CData.h or Recordset.h includes the ODBC headers"
#endif
#if defined(_WINDOWS_) || defined(WINAPI)
#error "CData.h or Recordset.h includes windows.h"
#endif

#include <type_traits>

static_assert(std::is_nothrow_move_constructible_v<Recordset> && std::is_nothrow_move_assignable_v<Recordset>);
