#pragma once

#include <string_view>

// The page's parts, embedded at build time (cmake/embed-text.cmake).
namespace ReportAssets {

// The page with the markers @STYLE@, @DATA@, @VIZ@ and @SCRIPT@, in this order.
std::string_view pageTemplate();
std::string_view pageStyle();
std::string_view pageScript();
// Graphviz compiled to WebAssembly: @viz-js/viz's viz-global.js.
std::string_view vizScript();

} // namespace ReportAssets
