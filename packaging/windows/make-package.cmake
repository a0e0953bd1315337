# Makes the Windows package (cmake -P; see cmake/windows-package.cmake):
# installs the component windows_package into PACKAGE_DIR/stage/NAME, strips
# it, zips that folder and builds the NSIS installer from it.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR SOURCE_DIR PACKAGE_DIR NAME VERSION QT_VERSION STRIP NSI ICON PATH_ENTRY)
  if(NOT ${var})
    message(FATAL_ERROR "make-package.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis was not found: install NSIS (Debian package nsis) and configure again")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

set(stage ${PACKAGE_DIR}/stage)
set(root ${stage}/${NAME})
set(zip ${PACKAGE_DIR}/${NAME}-win64.zip)
set(setup ${PACKAGE_DIR}/${NAME}-win64-setup.exe)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${zip} ${setup})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component windows_package --prefix ${root}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the component windows_package into ${root} failed")
endif()

# The texts beside the programs, with Windows line ends: the user's README,
# the program's licence and the licence texts of everything else the package
# ships, taken from the Debian packages the build used.
# Marked as UTF-8 (a BOM), for Notepad and the installer's licence page.
# The text is one argument, never walked as a list: every ";" stays.
function(crlf_text out text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 bom)
  file(WRITE ${out} "${bom}${text}")
endfunction()

function(read_text var path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "make-package.cmake: ${path} is missing (its Debian package is not installed)")
  endif()
  file(READ ${path} text)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(notice var title files path)
  read_text(text ${path})
  set(rule "================================================================================\n")
  set(${var} "${${var}}\n${rule}${title}\n  ${files}\n${rule}\n${text}" PARENT_SCOPE)
endfunction()

set(notices "THIRD-PARTY NOTICES\n\nRelvanta ${VERSION} (relvanta.exe, relvanta-extract.exe) is under the MIT License\n(LICENSE.txt). The package also ships the libraries below, each under its own\nlicence, whose texts follow.\n\nQt 6 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins in platforms\\,\nstyles\\ and imageformats\\) is used under the GNU Lesser General Public License\nversion 3: it is linked dynamically, and you may replace these DLLs with your\nown build of the same Qt version. It is built from Debian's qt6-base ${QT_VERSION}\nsource package (https://sources.debian.org/src/qt6-base/; upstream:\nqtbase-everywhere-src-${QT_VERSION} at https://download.qt.io/); the copyright notices of Qt and of the code\nit bundles (zlib, PCRE2, libpng, HarfBuzz, FreeType, double-conversion, md4c,\ntinycbor and others) follow the licence texts.\n\nThe GCC runtime (libstdc++-6.dll, libgcc_s_seh-1.dll) is under the GNU General\nPublic License version 3 with the GCC Runtime Library Exception; the MinGW-w64\nruntime and winpthreads (libwinpthread-1.dll, and the start-up code in both\nprograms) under the licences of the MinGW-w64 project (ZPL, MIT and others).\n\nThe report page that both programs write embeds Viz.js 3.31.0 (npm's\n@viz-js/viz, under the MIT License, below), which contains Graphviz compiled\nto WebAssembly (under the Eclipse Public License 1.0; its source is at\nhttps://gitlab.com/graphviz/graphviz) and Expat (under the MIT License).\n")
notice(notices "GNU LESSER GENERAL PUBLIC LICENSE, version 3" "Qt 6" /usr/share/common-licenses/LGPL-3)
notice(notices "GNU GENERAL PUBLIC LICENSE, version 3" "Qt 6 (the LGPL-3.0 adds to it); the GCC runtime" /usr/share/common-licenses/GPL-3)
notice(notices "Qt 6: copyright and licences of Qt and the code it bundles" "Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, plugins" /usr/share/doc/libqt6core6/copyright)
notice(notices "GCC runtime libraries, with the GCC Runtime Library Exception" "libstdc++-6.dll, libgcc_s_seh-1.dll" /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright)
string(APPEND notices "\n================================================================================\nViz.js: the MIT License\n  the report page's graph layout, inside relvanta.exe and relvanta-extract.exe\n================================================================================\n\nCopyright (c) Michael Daines\n\nPermission is hereby granted, free of charge, to any person obtaining a copy of\nthis software and associated documentation files (the \"Software\"), to deal in\nthe Software without restriction, including without limitation the rights to\nuse, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of\nthe Software, and to permit persons to whom the Software is furnished to do so,\nsubject to the following conditions:\n\nThe above copyright notice and this permission notice shall be included in all\ncopies or substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\nIMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS\nFOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR\nCOPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER\nIN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN\nCONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n")
notice(notices "Graphviz: copyright and the Eclipse Public License 1.0" "inside Viz.js, in relvanta.exe and relvanta-extract.exe" /usr/share/doc/libcdt5/copyright)
notice(notices "Expat: copyright and licence" "inside Viz.js, in relvanta.exe and relvanta-extract.exe" /usr/share/doc/libexpat1/copyright)
notice(notices "MinGW-w64 runtime and winpthreads" "libwinpthread-1.dll; the start-up code in relvanta.exe and relvanta-extract.exe" /usr/share/doc/mingw-w64-x86-64-dev/copyright)
crlf_text(${root}/THIRD-PARTY-NOTICES.txt "${notices}")
read_text(license ${SOURCE_DIR}/LICENSE)
crlf_text(${root}/LICENSE.txt "${license}")
read_text(readme ${SOURCE_DIR}/packaging/windows/README.txt)
string(REPLACE "@VERSION@" "${VERSION}" readme "${readme}")
crlf_text(${root}/README.txt "${readme}")

# Debug information out of the programs and DLLs (Qt's and MinGW's alike).
file(GLOB_RECURSE binaries RELATIVE ${root} ${root}/*.exe ${root}/*.dll)
list(SORT binaries)
foreach(binary IN LISTS binaries)
  run(${STRIP} --strip-unneeded ${root}/${binary})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${NAME}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zipping ${root} failed")
endif()

# The uninstaller deletes exactly the files installed, then the folders left
# empty (deepest first), so files the user added stay.
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
list(SORT files)
set(folders)
set(nsh "; Generated by make-package.cmake: the installed files, for the uninstaller.\n")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" win "${file}")
  string(APPEND nsh "Delete \"$INSTDIR\\${win}\"\n")
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder)
    list(APPEND folders "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" win "${folder}")
  string(APPEND nsh "RMDir \"$INSTDIR\\${win}\"\n")
endforeach()
file(WRITE ${stage}/uninstall-files.nsh "${nsh}")

# The PATH change, which only the installer and the uninstaller carry.
file(COPY ${PATH_ENTRY} DESTINATION ${stage})
get_filename_component(path_entry ${PATH_ENTRY} NAME)
run(${STRIP} --strip-unneeded ${stage}/${path_entry})

run(${MAKENSIS} -V2 -NOCD
    -DVERSION=${VERSION}
    -DSOURCE=${root}
    -DFILES_NSH=${stage}/uninstall-files.nsh
    -DNOTICES=${root}/THIRD-PARTY-NOTICES.txt
    -DICON=${ICON}
    -DPATH_ENTRY=${stage}/${path_entry}
    -DOUTFILE=${setup}
    ${NSI})

file(SIZE ${zip} zip_size)
file(SIZE ${setup} setup_size)
math(EXPR zip_kib "${zip_size} / 1024")
math(EXPR setup_kib "${setup_size} / 1024")
message(STATUS "${zip} (${zip_kib} KiB)")
message(STATUS "${setup} (${setup_kib} KiB)")
