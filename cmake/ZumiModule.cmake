# zumi_module(<target> <folder> DEPS <libs...>)
# One static library per folder, from every .cpp file beneath it.
function(zumi_module target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zumi_test_suite(<name> <folder> DEPS <libs...> [PER_CASE <suites...>])
# One GoogleTest program per folder under tests/; each of its suites is
# registered with CTest as "<name without test_>.<Suite>" (cmake/ZumiListSuites.cmake),
# or, for the PER_CASE suites, each case as "<name without test_>.<Suite>.<Case>".
function(zumi_test_suite name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PER_CASE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zumi_test_support GTest::gmock)
  target_compile_definitions(${name} PRIVATE ZUMI_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  string(REGEX REPLACE "^test_" "" short "${name}")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  string(REPLACE ";" "|" per_case "${ARG_PER_CASE}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${short}" -D "OUTPUT=${suites_file}" -D TIMEOUT=600
            -D "ENVIRONMENT=TZ=Asia/Seoul|LANG=C.UTF-8|LC_ALL=C.UTF-8"
            -D "PER_CASE=${per_case}"
            -P "${CMAKE_SOURCE_DIR}/cmake/ZumiListSuites.cmake"
    BYPRODUCTS "${suites_file}"
    VERBATIM)
  # CTest reads the list when it runs; before the program is built it
  # reports the program as not built.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test(${short}_NOT_BUILT ${short}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
