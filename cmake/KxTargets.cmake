# Helpers that keep every folder's CMakeLists.txt to a few lines.
#
# kx_library(NAME [SUBDIRS dir...] [LINK lib...])
#                                        one static library of the .cpp/.h files of the calling folder
#                                        and of the named sub-folders
# kx_test_program(NAME [GUI] [GL] [NAMESPACE] [LINK lib...])
#                                        one GoogleTest program of the calling folder, registered with CTest;
#                                        GUI runs it with the offscreen Qt platform, GL under xvfb-run;
#                                        NAMESPACE in private mount and network namespaces (the
#                                        simulated instrument, tests/instrument-sim/InstrumentSim.h).

function(kx_library name)
  cmake_parse_arguments(ARG "" "" "LINK;SUBDIRS" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(dir IN LISTS ARG_SUBDIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources MATCHES "\\.cpp")
    # A folder whose code has not been written yet still gives a target others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

function(kx_test_program name)
  cmake_parse_arguments(ARG "GUI;GL;NAMESPACE" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources MATCHES "\\.cpp")
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} kx_test_support GTest::gtest GTest::gmock)
  set(env "KX_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(ARG_GL)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name} COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${name}>)
    list(APPEND env "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0" "QT_QPA_PLATFORM=xcb")
  else()
    if(ARG_NAMESPACE)
      add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/instrument-sim/run-in-namespace.sh" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    list(APPEND env "QT_QPA_PLATFORM=offscreen"
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 1200)
endfunction()
