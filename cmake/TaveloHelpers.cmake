# Build settings shared by every target of the project, applied per target through one INTERFACE target.
add_library(tavelo_build_flags INTERFACE)
target_compile_options(tavelo_build_flags INTERFACE
    -Wall -Wextra -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers  # designated initializers name only the fields they change
    -fstack-protector-strong
    $<$<BOOL:${TAVELO_WERROR}>:-Werror>)
target_compile_definitions(tavelo_build_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>
    QT_NO_KEYWORDS)
target_link_options(tavelo_build_flags INTERFACE -Wl,-z,relro,-z,now)
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity build every source but the first of a batch is an included file, so GCC takes the types of its
    # anonymous namespace (in coroutine frames, for one) for types leaking out of a header.
    target_compile_options(tavelo_build_flags INTERFACE -Wno-subobject-linkage)
endif()
target_include_directories(tavelo_build_flags INTERFACE "${CMAKE_BINARY_DIR}/generated")
if(TAVELO_SANITIZE)
    # The tests' own code (assertions, fixtures, fakes: targets marked TAVELO_TEST_CODE) is compiled with
    # AddressSanitizer alone; the UndefinedBehaviorSanitizer's checks of the test framework's expansions cost more than
    # a third of the build. The code under test, linked into the same programs, keeps both.
    target_compile_options(tavelo_build_flags INTERFACE
        $<IF:$<BOOL:$<TARGET_PROPERTY:TAVELO_TEST_CODE>>,-fsanitize=address,-fsanitize=address$<COMMA>undefined>
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tavelo_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(TAVELO_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz programs add -fsanitize=fuzzer (libFuzzer's main) themselves.
    target_compile_options(tavelo_build_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tavelo_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# tavelo_add_module(<target> [STATIC|SHARED|OBJECT] [APP] CATEGORY <tavelo.area> [LOG_NAME <fn>]
#                   SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [INCLUDES ...])
#
# APP: the module is part of the App deliverable and is linked into tavelo_app.
# Creates a library target together with its logging category. The category is reachable from the
# module's code through the generated header "<target>_log.h", which declares the function <fn>()
# (default: derived from the target, e.g. tavelo_lan -> lcTaveloLan()).
function(tavelo_add_module target)
    cmake_parse_arguments(ARG "STATIC;SHARED;OBJECT;APP" "CATEGORY;LOG_NAME" "SOURCES;LIBS;PUBLIC_LIBS;INCLUDES" ${ARGN})
    set(kind STATIC)
    if(ARG_SHARED)
        set(kind SHARED)
    elseif(ARG_OBJECT)
        set(kind OBJECT)
    endif()
    add_library(${target} ${kind} ${ARG_SOURCES})
    if(ARG_CATEGORY)
        if(NOT ARG_LOG_NAME)
            string(REPLACE "_" ";" parts "${target}")
            set(ARG_LOG_NAME "lc")
            foreach(p IN LISTS parts)
                string(SUBSTRING "${p}" 0 1 first)
                string(SUBSTRING "${p}" 1 -1 rest)
                string(TOUPPER "${first}" first)
                string(APPEND ARG_LOG_NAME "${first}${rest}")
            endforeach()
        endif()
        set(gen "${CMAKE_CURRENT_BINARY_DIR}/generated_log")
        set(TAVELO_LOG_NAME "${ARG_LOG_NAME}")
        set(TAVELO_LOG_CATEGORY "${ARG_CATEGORY}")
        set(TAVELO_LOG_HEADER "${target}_log.h")
        configure_file("${PROJECT_SOURCE_DIR}/cmake/module_log.h.in" "${gen}/${target}_log.h" @ONLY)
        configure_file("${PROJECT_SOURCE_DIR}/cmake/module_log.cpp.in" "${gen}/${target}_log.cpp" @ONLY)
        target_sources(${target} PRIVATE "${gen}/${target}_log.cpp")
        target_include_directories(${target} PUBLIC "${gen}")
        target_link_libraries(${target} PUBLIC Qt6::Core)
    endif()
    target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${target} PRIVATE tavelo_build_flags ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
    if(NOT ARG_OBJECT)
        # The module's QObject types described for the QML modules above it: a property of such a type (Providers'
        # holders) is then known to qmllint and the QML compiler.
        qt_extract_metatypes(${target})
    endif()
    if(ARG_APP)
        set_property(GLOBAL APPEND PROPERTY TAVELO_APP_MODULES ${target})
    endif()
endfunction()

# The sources of a module folder: every .cpp and .h in it (not below it).
function(tavelo_module_sources out)
    file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Marks every target defined in <dir> and below as the tests' own code (see TAVELO_SANITIZE above).
function(tavelo_mark_test_code dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            set_property(TARGET ${t} PROPERTY TAVELO_TEST_CODE ON)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subfolders)
        tavelo_mark_test_code("${sub}")
    endforeach()
endfunction()

# qt_add_qml_module with the build's choice of compiling QML to C++ ahead of time (TAVELO_QML_CACHEGEN). Without it
# the QML files go into the resources as they are and the engine compiles them when they load.
function(tavelo_add_qml_module target)
    set(args ${ARGN})
    if(NOT TAVELO_QML_CACHEGEN)
        list(APPEND args NO_CACHEGEN)
    endif()
    # Every module's C++ types use QtQuick's value types (color, point, size...); the dependency lets qmllint and
    # the QML compiler resolve them.
    list(FIND args DEPENDENCIES dependencies_at)
    if(dependencies_at EQUAL -1)
        list(APPEND args DEPENDENCIES QtQuick)
    else()
        math(EXPR dependencies_at "${dependencies_at} + 1")
        list(INSERT args ${dependencies_at} QtQuick)
    endif()
    qt_add_qml_module(${target} ${args})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(tavelo_add_subfolders)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT entries)
    foreach(e IN LISTS entries)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${e}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${e}/CMakeLists.txt")
            add_subdirectory(${e})
        endif()
    endforeach()
endfunction()

# tavelo_add_test(<name> LABEL <unit|integration|e2e|ui> [NO_UNITY] SOURCES ... LIBS ...)
# One GoogleTest binary per area; every test case is registered with CTest under the label.
# Without SOURCES, the binary is made of every *_test.cpp of the current folder.
# NO_UNITY: the files are compiled one by one even in a unity build (CMAKE_UNITY_BUILD), for test files whose
# file-local helpers share names.
function(tavelo_add_test name)
    cmake_parse_arguments(ARG "NO_UNITY" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_NO_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    endif()
    target_link_libraries(${name} PRIVATE tavelo_build_flags tavelo_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# tavelo_add_benchmark(<name> SOURCES ... LIBS ...)
function(tavelo_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tavelo_build_flags ${ARG_LIBS} benchmark::benchmark)
endfunction()
