# Shared build conventions for all components.

set(VT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12's optimiser reports overlapping copies inside libstdc++'s own
  # string code (GCC bug 105329) and "maybe uninitialized" members of
  # std::optional and std::expected at -O2 and above; both are false alarms
  # inside the library headers.
  list(APPEND VT_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()
if(VT_WERROR)
  list(APPEND VT_WARNINGS -Werror)
endif()

# vt_component(NAME <target> [DEPS <targets>...] [SOURCES <extra sources>...]
#              [TEST_DEPS <targets>...])
#
# Builds the *.cc files of the calling directory (without *_test.cc) plus any
# extra SOURCES into a static library <target>, and the *_test.cc files into
# <target>_test, registered with CTest. A directory with no sources yields an
# INTERFACE library so that headers-only components link the same way.
function(vt_component)
  cmake_parse_arguments(VT "" "NAME" "DEPS;SOURCES;TEST_DEPS" ${ARGN})
  file(GLOB all_cc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(lib_cc "")
  set(test_cc "")
  foreach(f IN LISTS all_cc)
    if(f MATCHES "_(posix|win)_test\\.cc$")
      if((WIN32 AND f MATCHES "_win_test\\.cc$") OR (NOT WIN32 AND f MATCHES "_posix_test\\.cc$"))
        list(APPEND test_cc ${f})
      endif()
    elseif(f MATCHES "_test\\.cc$")
      list(APPEND test_cc ${f})
    elseif(f MATCHES "_(posix|win)\\.cc$")
      if((WIN32 AND f MATCHES "_win\\.cc$") OR (NOT WIN32 AND f MATCHES "_posix\\.cc$"))
        list(APPEND lib_cc ${f})
      endif()
    else()
      list(APPEND lib_cc ${f})
    endif()
  endforeach()
  list(APPEND lib_cc ${VT_SOURCES})
  if(lib_cc)
    add_library(${VT_NAME} STATIC ${lib_cc})
    target_include_directories(${VT_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/gen)
    target_compile_options(${VT_NAME} PRIVATE ${VT_WARNINGS})
    target_link_libraries(${VT_NAME} PUBLIC ${VT_DEPS})
  else()
    add_library(${VT_NAME} INTERFACE)
    target_include_directories(${VT_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/gen)
    target_link_libraries(${VT_NAME} INTERFACE ${VT_DEPS})
  endif()
  if(VT_BUILD_TESTS AND test_cc)
    add_executable(${VT_NAME}_test ${test_cc})
    target_compile_options(${VT_NAME}_test PRIVATE ${VT_WARNINGS})
    target_link_libraries(${VT_NAME}_test PRIVATE ${VT_NAME} ${VT_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${VT_NAME}_test PRIVATE VT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(CMAKE_CROSSCOMPILING)
      # Listing the tests needs the emulator (wine): done when ctest runs,
      # so that the build itself does not.
      set(discovery_mode DISCOVERY_MODE PRE_TEST)
    else()
      set(discovery_mode "")
    endif()
    gtest_discover_tests(${VT_NAME}_test DISCOVERY_TIMEOUT 60 ${discovery_mode}
                         PROPERTIES LABELS unit)
  endif()
endfunction()

# vt_embed_catalogues(OUT_VAR <var> NAMESPACE <ns> INCLUDE <header>
#                     FUNCTION <name> TABLES_FUNCTION <name>
#                     PREFIX <asset prefix> LOCALES <locale>...)
#
# Compresses i18n/<locale>.all.json of the calling directory, and compiles
# it into a lookup table, in a generated C++ source under ${PROJECT_BINARY_DIR}/gen/<dir below src>/catalogue_data.cc
# and sets <var> to its path, for the component's SOURCES.
function(vt_embed_catalogues)
  cmake_parse_arguments(E "" "OUT_VAR;NAMESPACE;INCLUDE;FUNCTION;TABLES_FUNCTION;PREFIX" "LOCALES" ${ARGN})
  set(inputs "")
  foreach(locale IN LISTS E_LOCALES)
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/i18n/${locale}.all.json)
  endforeach()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${PROJECT_BINARY_DIR}/gen/${rel}/catalogue_data.cc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/codegen/embed_catalogues.py
            --output ${out} --namespace ${E_NAMESPACE} --include ${E_INCLUDE}
            --function ${E_FUNCTION} --tables-function ${E_TABLES_FUNCTION} --prefix ${E_PREFIX}
            --banner-source src/${rel}/i18n/*.all.json ${inputs}
    DEPENDS ${PROJECT_SOURCE_DIR}/codegen/embed_catalogues.py ${inputs}
    COMMENT "Embedding the message catalogues of src/${rel}"
    VERBATIM)
  set(${E_OUT_VAR} ${out} PARENT_SCOPE)
endfunction()

# The locales of both catalogue sets, in the order the locale choice uses.
set(VT_CATALOGUE_LOCALES de_DE en_US es_ES fr_FR it_IT ja_JP ko_KR pt_BR zh_Hans zh_Hant)
