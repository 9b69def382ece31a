# Build helpers shared by every component, test, benchmark and fuzz target.

set(XQ_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(XQ_LIBRARIES xqvexa xqfldr xqodbc xqutl)

set(XQ_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wundef)
if(XQ_WERROR)
  list(APPEND XQ_WARNINGS -Werror)
endif()
add_compile_options(${XQ_WARNINGS})
# GCC 12 reports -Wrestrict on libstdc++'s own string code at -O2 (a false positive
# inside char_traits), so that one warning is off for C++ there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
add_compile_definitions(_GNU_SOURCE)
if(XQ_MEM_DIRECT)
  add_compile_definitions(XQ_MEM_DIRECT=1)
endif()
if(XQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Each test and fuzz program links its components statically, and the instrumented
  # tree holds a few hundred of them: dropping unreferenced sections, the position-
  # independent relocations and uncompressed debug sections keeps it to about
  # two thirds of its size.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie;-Wl,--gc-sections;-Wl,--compress-debug-sections=zlib>")
endif()
if(XQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "XQ_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# Components reach each other through include/ only; each sees its own folder.
include_directories(${XQ_ROOT}/include)

find_package(Threads REQUIRED)

function(xq_add_subdirs parent)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${XQ_ROOT}/${parent} ${XQ_ROOT}/${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${XQ_ROOT}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${XQ_ROOT}/${parent}/${child} ${CMAKE_BINARY_DIR}/${parent}/${child})
    endif()
  endforeach()
endfunction()

# xq_component(NAME c LIB lib... SOURCES ... [STARTUP_SOURCES ...] [DEPS c...] [LIBS ...])
# Makes OBJECT library obj_<c> (PIC, hidden by default) that goes into each named
# shared library, and STATIC library xq_<c> over the same objects for the unit
# tests, so hidden functions stay testable. STARTUP_SOURCES (the library's static
# start-up object) go into the shared library only. DEPS are other components.
function(xq_component)
  cmake_parse_arguments(C "" "NAME" "LIB;SOURCES;STARTUP_SOURCES;DEPS;LIBS" ${ARGN})
  if(NOT C_NAME OR NOT C_LIB OR NOT C_SOURCES)
    message(FATAL_ERROR "xq_component needs NAME, LIB and SOURCES")
  endif()
  add_library(obj_${C_NAME} OBJECT ${C_SOURCES})
  target_include_directories(obj_${C_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(xq_${C_NAME} STATIC $<TARGET_OBJECTS:obj_${C_NAME}>)
  # The infrastructure components call each other in cycles; the linker reads each
  # archive once, so the cycle is listed often enough for every reference to bind.
  set_target_properties(xq_${C_NAME} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
  xq_defer_deps(xq_${C_NAME} PUBLIC ${C_DEPS})
  target_link_libraries(xq_${C_NAME} PUBLIC ${C_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  foreach(lib IN LISTS C_LIB)
    if(NOT lib IN_LIST XQ_LIBRARIES)
      message(FATAL_ERROR "component ${C_NAME}: unknown library ${lib}")
    endif()
    set_property(GLOBAL APPEND PROPERTY XQ_OBJS_${lib} $<TARGET_OBJECTS:obj_${C_NAME}>)
    set_property(GLOBAL APPEND PROPERTY XQ_LINK_${lib} ${C_LIBS})
    foreach(src IN LISTS C_STARTUP_SOURCES)
      set_property(GLOBAL APPEND PROPERTY XQ_STARTUP_${lib} ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endforeach()
  endforeach()
endfunction()

# Component dependencies are bound once every folder is read, so a component may
# name one that sorts after it. A named component that does not exist is reported.
function(xq_defer_deps target scope)
  set_property(GLOBAL APPEND PROPERTY XQ_DEFERRED_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY XQ_DEFERRED_SCOPE ${scope})
  set_property(TARGET ${target} APPEND PROPERTY XQ_DEFERRED_DEPS ${ARGN})
endfunction()

function(xq_resolve_deps)
  get_property(targets GLOBAL PROPERTY XQ_DEFERRED_TARGETS)
  foreach(t IN LISTS targets)
    get_property(scope TARGET ${t} PROPERTY XQ_DEFERRED_SCOPE)
    get_property(deps TARGET ${t} PROPERTY XQ_DEFERRED_DEPS)
    foreach(dep IN LISTS deps)
      if(TARGET xq_${dep})
        target_link_libraries(${t} ${scope} xq_${dep})
      else()
        message(FATAL_ERROR "${t}: no component named ${dep}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The four shared libraries, made once every component has registered.
function(xq_add_libraries)
  set(deps_xqvexa "")
  set(deps_xqfldr xqvexa)
  set(deps_xqodbc xqvexa xqfldr)
  set(deps_xqutl "")
  foreach(lib IN LISTS XQ_LIBRARIES)
    get_property(objs GLOBAL PROPERTY XQ_OBJS_${lib})
    get_property(startup GLOBAL PROPERTY XQ_STARTUP_${lib})
    get_property(links GLOBAL PROPERTY XQ_LINK_${lib})
    add_library(${lib} SHARED ${objs} ${startup})
    set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                          LINKER_LANGUAGE CXX)
    target_link_options(${lib} PRIVATE -Wl,--no-undefined -Wl,-z,defs -Wl,--as-needed
                        -Wl,--version-script=${XQ_ROOT}/cmake/exports.map)
    set_property(TARGET ${lib} APPEND PROPERTY LINK_DEPENDS ${XQ_ROOT}/cmake/exports.map)
    # The driver carries its own hidden copy of the allocation registry: an archive
    # of the registry's objects alone, ahead of libxqvexa on the link line so that
    # the driver's calls bind to the copy; what the copy calls comes from libxqvexa.
    if(lib STREQUAL "xqodbc" AND TARGET obj_imem_mon)
      add_library(xq_imem_mon_copy STATIC $<TARGET_OBJECTS:obj_imem_mon>)
      target_link_libraries(${lib} PRIVATE xq_imem_mon_copy)
      target_link_options(${lib} PRIVATE -Wl,--exclude-libs,ALL)
    endif()
    # The shared library holds thread-exit hooks (pthread keys) and the per-thread
    # caches they empty: it stays loaded once loaded, so that no thread ending after
    # a driver manager's unload calls into code that is gone.
    if(lib STREQUAL "xqvexa")
      target_link_options(${lib} PRIVATE -Wl,-z,nodelete)
    endif()
    # The driver's own calls of its ODBC entry points bind inside the driver, never
    # to a driver manager's functions of the same names.
    if(lib STREQUAL "xqodbc")
      target_link_options(${lib} PRIVATE -Wl,-Bsymbolic-functions)
    endif()
    target_link_libraries(${lib} PRIVATE ${deps_${lib}} ${links} Threads::Threads ${CMAKE_DL_LIBS})
  endforeach()
endfunction()

# xq_test(NAME t SOURCES ... [DEPS c...] [LIBS ...]): a GoogleTest executable whose
# tests CTest lists one by one.
include(GoogleTest)
find_package(GTest REQUIRED)
function(xq_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  xq_defer_deps(${T_NAME} PRIVATE ${T_DEPS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE XQ_SOURCE_DIR="${XQ_ROOT}"
                             XQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# xq_bench(NAME b SOURCES ... [DEPS c...] [LIBS ...]): a Google Benchmark program.
function(xq_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  xq_defer_deps(${B_NAME} PRIVATE ${B_DEPS})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY XQ_BENCHES ${B_NAME})
endfunction()

# xq_fuzz(NAME f SOURCES ... [DEPS c...] [LIBS ...] [STARTUP lib...]): a target
# defining LLVMFuzzerTestOneInput. With XQ_FUZZ it is a libFuzzer program; otherwise
# it links a driver that replays every file of its corpus/ folder, registered in
# CTest. STARTUP names shared libraries whose start-up objects the target links, so
# that what they bring up at load is up in the target as in an application.
function(xq_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;DEPS;LIBS;STARTUP" ${ARGN})
  set(startup "")
  foreach(lib IN LISTS F_STARTUP)
    get_property(objs GLOBAL PROPERTY XQ_STARTUP_${lib})
    if(NOT objs)
      message(FATAL_ERROR "fuzz_${F_NAME}: no start-up object of library ${lib}")
    endif()
    list(APPEND startup ${objs})
  endforeach()
  if(XQ_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCES} ${startup})
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${F_NAME} ${F_SOURCES} ${startup} ${XQ_ROOT}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_${F_NAME}_replay
             COMMAND fuzz_${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set_tests_properties(fuzz_${F_NAME}_replay PROPERTIES TIMEOUT 300)
  endif()
  xq_defer_deps(fuzz_${F_NAME} PRIVATE ${F_DEPS})
  target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
endfunction()
