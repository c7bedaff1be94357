# The layering rules of docs/ARCHITECTURE.md, checked on every build (cmake -P, SOURCE_DIR set):
#   common/ and plotting/ never include a header of core/;
#   core/ (but core/ui/) never includes a widget header;
#   common/ includes nothing of the project's above it;
#   framework/ uses only common/ and core/ (with core/ui/);
#   instrument/link/ (the link to the instrument) uses only common/ and itself: the instrument's
#   own logic sits above it;
#   nothing outside app/ (the tests and benchmarks aside) includes a header of app/.
# A broken rule fails the build with the file and the line.

set(violations "")

function(kx_check_folder folder pattern what)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    if(file MATCHES "/core/ui/" AND folder STREQUAL "core")
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        set(violations "${violations}\n  ${rel}: ${what}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(project_above "[\"<](core|app|framework|plotting|instrument|protocols)/")
kx_check_folder(common "${project_above}" "common/ uses a layer above it")
kx_check_folder(plotting "[\"<](core|app|framework|instrument|protocols)/" "plotting/ uses core/ or a layer above")

# Widget headers: the QtWidgets module, or a widget class by name.
set(widget_headers "[<\"](QtWidgets[/>]|Q(Widget|Application|MainWindow|Dialog|MessageBox|FileDialog|PushButton|Label|TreeWidget|TableView|TabWidget|StatusBar|Menu|Action|ProgressBar|LineEdit|CheckBox|ComboBox|SpinBox|Layout|VBoxLayout|HBoxLayout|GridLayout|Splitter|ScrollArea|Frame|ToolButton|RadioButton|GroupBox|InputDialog|Clipboard)[>\"])")
kx_check_folder(core "${widget_headers}" "core/ includes a widget header")
kx_check_folder(core "[\"<](app|framework|instrument|protocols|plotting)/" "core/ uses a layer above it")
kx_check_folder(framework "[\"<](app|instrument|protocols|plotting)/" "framework/ uses a layer above it")
kx_check_folder(instrument/link "[\"<]((core|app|framework|protocols|plotting)/|instrument/[^/\">]+[\">]|instrument/ui/)"
                "instrument/link/ uses a layer above it")

# app/ is the top: no library below it, nor the demo tool, reaches into it.
foreach(folder IN ITEMS instrument protocols tools)
  kx_check_folder(${folder} "[\"<]app/" "${folder}/ includes a header of app/")
endforeach()

if(violations)
  message(FATAL_ERROR "Layering rules broken:${violations}")
endif()
