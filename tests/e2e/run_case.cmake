# Runs one end-to-end case; see CMakeLists.txt for the parameters.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config")

# The host's settings come only from what the case gives.
foreach(var QUENORCLOUD_TRACE STRATOVA_TRACE QUENORCLOUD_CLI STRATOVA_CLI
            QUENORCLOUD_PLUGIN_NAMESPACE STRATOVA_PLUGIN_NAMESPACE QUENORCLOUD_COLOR
            STRATOVA_COLOR QUENORCLOUD_HOME STRATOVA_HOME QUENORCLOUD_VT_NG_API_ENDPOINT
            IAM_ENDPOINT RESOURCE_MANAGER_ENDPOINT LANG LC_ALL LC_MESSAGES)
  unset(ENV{${var}})
endforeach()
set(ENV{QUENORCLOUD_CONFIG_HOME} "${WORK}/config")
set(ENV{HOME} "${WORK}")
if(ENVS)
  string(REPLACE "|" ";" env_list "${ENVS}")
  foreach(pair IN LISTS env_list)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} key)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${pair}" ${start} -1 value)
    set(ENV{${key}} "${value}")
  endforeach()
endif()

string(REPLACE "|" ";" arg_list "${ARGS}")
execute_process(COMMAND "${EXE}" ${arg_list}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                WORKING_DIRECTORY "${WORK}")

set(failed "")
if(NOT "${code}" STREQUAL "${CODE}")
  string(APPEND failed "exit code ${code}, want ${CODE}\n")
endif()
if(STDOUT_FILE)
  file(READ "${STDOUT_FILE}" want)
  if(NOT "${out}" STREQUAL "${want}")
    file(WRITE "${WORK}/stdout.got" "${out}")
    string(APPEND failed "standard output differs from ${STDOUT_FILE} (got: ${WORK}/stdout.got)\n")
  endif()
endif()
if(STDOUT_HAS)
  string(FIND "${out}" "${STDOUT_HAS}" pos)
  if(pos EQUAL -1)
    string(APPEND failed "standard output lacks \"${STDOUT_HAS}\":\n${out}\n")
  endif()
endif()
if(DEFINED STDERR AND NOT "${STDERR}" STREQUAL "<any>")
  if(NOT "${err}" STREQUAL "${STDERR}")
    string(APPEND failed "standard error is \"${err}\", want \"${STDERR}\"\n")
  endif()
endif()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
