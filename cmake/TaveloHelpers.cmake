# Build settings shared by every target of the project, applied per target through one INTERFACE target.
add_library(tavelo_build_flags INTERFACE)
target_compile_options(tavelo_build_flags INTERFACE
    -Wall -Wextra -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers  # designated initializers name only the fields they change
    -fstack-protector-strong
    # Inline functions (and the template code instantiated in each library) stay out of the libraries' symbol
    # tables: fewer symbols for the dynamic linker to look up when a program starts. Their static variables stay
    # shared.
    -fvisibility-inlines-hidden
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
#                   SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [INCLUDES ...] [HEADERS_DIR <dir>] [INCLUDE_AS <path>])
#
# APP: the module is part of the App deliverable and is linked into tavelo_app.
# Without INCLUDES, the module's headers (the .h files of HEADERS_DIR, default the current folder) are included as
# "<INCLUDE_AS>/<name>.h" (default: the folder's path below tavelo_transfer/, e.g. "services/transfers/x.h"). They
# are reached through an include folder of the module's own that holds only them: a module sees its own headers and
# those of the modules it links, so an include of a module it does not depend on (one of a higher layer) fails to
# compile. Its sources still reach the headers of their own folder by their bare names.
# Creates a library target together with its logging category. The category is reachable from the
# module's code through the generated header "<target>_log.h", which declares the function <fn>()
# (default: derived from the target, e.g. tavelo_lan -> lcTaveloLan()).
function(tavelo_add_module target)
    cmake_parse_arguments(ARG "STATIC;SHARED;OBJECT;APP" "CATEGORY;LOG_NAME;HEADERS_DIR;INCLUDE_AS"
                          "SOURCES;LIBS;PUBLIC_LIBS;INCLUDES" ${ARGN})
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
    if(ARG_INCLUDES)
        target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
    else()
        if(NOT ARG_HEADERS_DIR)
            set(ARG_HEADERS_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
        if(NOT DEFINED ARG_INCLUDE_AS)
            file(RELATIVE_PATH ARG_INCLUDE_AS "${PROJECT_SOURCE_DIR}/tavelo_transfer" "${ARG_HEADERS_DIR}")
        endif()
        tavelo_expose_headers(${target} "${ARG_HEADERS_DIR}" "${ARG_INCLUDE_AS}")
    endif()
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

# tavelo_expose_headers(<target> <dir> <path>)
# Makes the .h files of <dir> (not below it) reachable as "<path>/<name>.h" by <target> and the targets that link it,
# through links in a folder of the build tree that belongs to <target> alone (<build>/include_roots/<target>/).
function(tavelo_expose_headers target dir path)
    set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
    file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/${path}")
    foreach(h IN LISTS headers)
        get_filename_component(name "${h}" NAME)
        file(CREATE_LINK "${h}" "${root}/${path}/${name}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${root}")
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

# tavelo_add_qml_module(<target> URI <uri> [IMPORTS ...] [DEPENDENCIES ...] [QML_FILES ...])
# Makes <target> the QML module <uri> (version 1.0), served from qrc:/qt/qml/<uri as a path>/ and built into
# <build>/qml/<uri as a path>/; a program that loads it adds the import path "qrc:/qt/qml" and imports its static
# plugin with Q_IMPORT_QML_PLUGIN(<uri without dots>Plugin). Without QML_FILES, the module's views are the .qml files
# of the current folder; every file is served under its bare name. The target's C++ types that declare themselves to
# QML are registered with it (their headers found by bare name, as the generated registrations include them), and the
# plugin is linked into the App. QML is compiled to C++ ahead of time as the build chooses (TAVELO_QML_CACHEGEN);
# without it the files go into the resources as they are and the engine compiles them when they load.
function(tavelo_add_qml_module target)
    cmake_parse_arguments(ARG "" "URI" "IMPORTS;DEPENDENCIES;QML_FILES" ${ARGN})
    if(NOT ARG_QML_FILES)
        file(GLOB ARG_QML_FILES RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_SOURCE_DIR}/*.qml")
    endif()
    foreach(f IN LISTS ARG_QML_FILES)
        get_filename_component(name "${f}" NAME)
        set_source_files_properties("${f}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
    endforeach()
    string(REPLACE "." "/" uri_path "${ARG_URI}")
    set(args URI ${ARG_URI} VERSION 1.0 RESOURCE_PREFIX /qt/qml OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/${uri_path}"
             QML_FILES ${ARG_QML_FILES})
    if(ARG_IMPORTS)
        list(APPEND args IMPORTS ${ARG_IMPORTS})
    endif()
    if(ARG_DEPENDENCIES)
        list(APPEND args DEPENDENCIES ${ARG_DEPENDENCIES})
    endif()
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
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target}plugin PRIVATE tavelo_build_flags)
    set_property(GLOBAL APPEND PROPERTY TAVELO_APP_MODULES ${target}plugin)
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
