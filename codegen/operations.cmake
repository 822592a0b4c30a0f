# vt_generated_client(NAME <client> [TEST_SOURCES <hand-written tests>...])
#
# The component src/client/<client>: its C++ is generated at build time from
# api/operations/<client>.json by codegen/operations.py into
# ${PROJECT_BINARY_DIR}/gen/client/<client>; the file set is read at
# configure time (and again whenever the description changes).
function(vt_generated_client)
  cmake_parse_arguments(VT "" "NAME" "" ${ARGN})
  set(description ${PROJECT_SOURCE_DIR}/api/operations/${VT_NAME}.json)
  set(gen_dir ${PROJECT_BINARY_DIR}/gen/client/${VT_NAME})
  file(GLOB records_description CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/api/records/*.json ${PROJECT_SOURCE_DIR}/api/patterns.json)
  file(GLOB generator CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/codegen/*.py ${PROJECT_SOURCE_DIR}/codegen/*.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
  set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/codegen/operations.py generate
      --description ${description} --api ${PROJECT_SOURCE_DIR}/api --source-root ${PROJECT_SOURCE_DIR})
  execute_process(COMMAND ${command} --list
                  OUTPUT_VARIABLE names RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "operations description ${VT_NAME}: ${error}")
  endif()
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  set(files "")
  set(library "")
  set(tests "")
  foreach(name IN LISTS names)
    list(APPEND files ${gen_dir}/${name})
    if(name MATCHES "_test\\.cc$")
      list(APPEND tests ${gen_dir}/${name})
    else()
      list(APPEND library ${gen_dir}/${name})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${command} --out ${gen_dir}
    DEPENDS ${description} ${records_description} ${generator}
    COMMENT "Generating the ${VT_NAME} client"
    VERBATIM)
  # cpp-httplib is for the loopback TLS server of the Linux tests.
  if(NOT WIN32 AND NOT TARGET PkgConfig::VT_HTTPLIB)
    pkg_check_modules(VT_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  vt_component(NAME client_${VT_NAME}
               DEPS client models sdk_plugin sdk_common_rest platform_http
               TEST_DEPS platform_http_testing
               SOURCES ${library})
  # The generated conformance tests talk to the loopback servers.
  if(VT_BUILD_TESTS AND TARGET client_${VT_NAME}_test)
    target_sources(client_${VT_NAME}_test PRIVATE ${tests})
  endif()
endfunction()
