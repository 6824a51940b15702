# tavelo_generate_localizations(<target> CLASS <ClassName> BASENAME <file base> DATA_DIR <folder>)
#
# Generates the text table class <ClassName> (header <file base>.h, QML object <ClassName>Qml in <file base>_qml.h)
# from <folder>/params.json and one <lang>.json per language, and adds it to <target>. The build stops when a
# language lacks a key or a placeholder (see cmake/l10n_generate.py).
include_guard(DIRECTORY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVELO_L10N_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/l10n_generate.py")

function(tavelo_generate_localizations target)
    cmake_parse_arguments(ARG "" "CLASS;BASENAME;DATA_DIR" "" ${ARGN})
    file(GLOB data CONFIGURE_DEPENDS "${ARG_DATA_DIR}/*.json")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/generated_l10n")
    set(outputs "${out}/${ARG_BASENAME}.h" "${out}/${ARG_BASENAME}.cpp"
                "${out}/${ARG_BASENAME}_qml.h" "${out}/${ARG_BASENAME}_qml.cpp")
    add_custom_command(OUTPUT ${outputs}
        COMMAND Python3::Interpreter "${TAVELO_L10N_GENERATOR}" --class ${ARG_CLASS} --basename ${ARG_BASENAME}
                --data-dir "${ARG_DATA_DIR}" --out-dir "${out}"
        DEPENDS "${TAVELO_L10N_GENERATOR}" ${data}
        COMMENT "Generating ${ARG_CLASS} from ${ARG_DATA_DIR}"
        VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
    target_include_directories(${target} PUBLIC "${out}")
endfunction()
