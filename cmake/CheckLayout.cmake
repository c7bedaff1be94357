# The layering rules of docs/ARCHITECTURE.md, checked on every build (cmake -P, SOURCE_DIR set):
#   no include climbs with ".." anywhere in the tree: every header is named from the source root
#   ("common/X.h"), so that the rules below see which folder it comes from;
#   common/ and plotting/ never include a header of core/;
#   core/ (but core/ui/) never includes a widget header;
#   common/ includes nothing of the project's above it;
#   framework/ uses only common/ and core/ (with core/ui/);
#   instrument/link/ (the link to the instrument) uses only common/ and itself: the instrument's
#   own logic sits above it, and app/ and protocols/ reach the link only through instrument/;
#   nothing outside app/ (the tests and benchmarks aside) includes a header of app/.
# The tree is every top-level folder the build compiles (one with a CMakeLists.txt), never a build
# folder. A broken rule fails the build with the file, the line number and the line.

set(violations "")

set(project_above "^(core|app|framework|plotting|instrument|protocols)/")
# Widget headers: the QtWidgets module, or a widget class by name.
set(widget_headers "^(QtWidgets(/|$)|Q(Widget|Application|MainWindow|Dialog|MessageBox|FileDialog|PushButton|Label|TreeWidget|TableView|TabWidget|StatusBar|Menu|Action|ProgressBar|LineEdit|CheckBox|ComboBox|SpinBox|Layout|VBoxLayout|HBoxLayout|GridLayout|Splitter|ScrollArea|Frame|ToolButton|RadioButton|GroupBox|InputDialog|Clipboard)$)")

# The rules an include of `target` in `rel` (a path below SOURCE_DIR) breaks, as a list in `out`.
function(kx_broken_rules rel target out)
  set(broken "")
  # A ".." component, with either kind of slash: "../X.h", "link/../X.h", "..\X.h".
  string(REPLACE "\\" "/" parts "/${target}/")
  if(parts MATCHES "/\\.\\./")
    list(APPEND broken "the include climbs with \"..\" (name the header from the source root, as \"common/X.h\")")
  endif()
  if(rel MATCHES "^common/" AND target MATCHES "${project_above}")
    list(APPEND broken "common/ uses a layer above it")
  endif()
  if(rel MATCHES "^plotting/" AND target MATCHES "^(core|app|framework|instrument|protocols)/")
    list(APPEND broken "plotting/ uses core/ or a layer above")
  endif()
  if(rel MATCHES "^core/" AND NOT rel MATCHES "^core/ui/")
    if(target MATCHES "${widget_headers}")
      list(APPEND broken "core/ includes a widget header")
    endif()
    if(target MATCHES "^(app|framework|instrument|protocols|plotting)/")
      list(APPEND broken "core/ uses a layer above it")
    endif()
  endif()
  if(rel MATCHES "^framework/" AND target MATCHES "^(app|instrument|protocols|plotting)/")
    list(APPEND broken "framework/ uses a layer above it")
  endif()
  if(rel MATCHES "^instrument/link/" AND target MATCHES "^((core|app|framework|protocols|plotting)/|instrument/[^/]+$|instrument/ui/)")
    list(APPEND broken "instrument/link/ uses a layer above it")
  endif()
  # Above the instrument's own logic, the link is reached only through it.
  if(rel MATCHES "^(app|protocols)/" AND target MATCHES "^instrument/link/")
    string(REGEX MATCH "^[^/]+" folder "${rel}")
    list(APPEND broken "${folder}/ reaches into instrument/link/ (use instrument/, e.g. instrument/InstrumentComponents.h)")
  endif()
  # app/ is the top: no library below it, nor the demo tool, reaches into it.
  if(rel MATCHES "^(instrument|protocols|tools)/" AND target MATCHES "^app/")
    string(REGEX MATCH "^[^/]+" folder "${rel}")
    list(APPEND broken "${folder}/ includes a header of app/")
  endif()
  set(${out} "${broken}" PARENT_SCOPE)
endfunction()

# The include directives of a file against the rules. Most files break none: their include lines
# are read alone, and only a file that breaks a rule is read whole again to number its lines.
function(kx_check_file file)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(any FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      kx_broken_rules("${rel}" "${CMAKE_MATCH_1}" broken)
      if(broken)
        set(any TRUE)
        break()
      endif()
    endif()
  endforeach()
  if(NOT any)
    return()
  endif()
  file(READ "${file}" content)
  # Semicolons would split the lists below; they play no part in an include's name.
  string(REPLACE ";" "," content "${content}")
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[^\n]*" directives "${content}")
  set(number 1)
  set(rest "${content}")
  foreach(directive IN LISTS directives)
    string(FIND "${rest}" "${directive}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR number "${number} + ${count}")
    string(LENGTH "${directive}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    # The directive's own leading line break moves it to the next line.
    set(line_number ${number})
    if(directive MATCHES "^\n")
      math(EXPR number "${number} + 1")
      set(line_number ${number})
    endif()
    string(STRIP "${directive}" line)
    if(line MATCHES "^#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      kx_broken_rules("${rel}" "${CMAKE_MATCH_1}" broken)
      foreach(what IN LISTS broken)
        set(violations "${violations}\n  ${rel}:${line_number}: ${what}: ${line}")
      endforeach()
    endif()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*")
foreach(entry IN LISTS entries)
  if(NOT IS_DIRECTORY "${entry}" OR NOT EXISTS "${entry}/CMakeLists.txt")
    continue()
  endif()
  file(GLOB_RECURSE files "${entry}/*.h" "${entry}/*.hpp" "${entry}/*.c" "${entry}/*.cc" "${entry}/*.cpp"
       "${entry}/*.cxx")
  foreach(file IN LISTS files)
    kx_check_file("${file}")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layering rules broken:${violations}")
endif()
