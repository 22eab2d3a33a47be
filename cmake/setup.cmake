# The setup program, made with NSIS (makensis runs here and writes Windows programs)
# from setup/iTunes_Pemblark_setup.nsi around a DLL. The version comes from the
# project, the publisher and copyright from the module's identity header.
find_program(PEMBLARK_MAKENSIS makensis REQUIRED)

set(PEMBLARK_SETUP_SCRIPT ${CMAKE_SOURCE_DIR}/setup/iTunes_Pemblark_setup.nsi)

function(pemblark_identity_text name out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/resources/identity.h line REGEX "^#define ${name} \"")
  string(REGEX REPLACE "^#define ${name} \"(.*)\"$" "\\1" text "${line}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# nsis_target: x86-unicode for the release, amd64-unicode for the x86-64 test build.
function(pemblark_setup_program target dll nsis_target output)
  pemblark_identity_text(PEMBLARK_MAKER_NAME publisher)
  pemblark_identity_text(PEMBLARK_COPYRIGHT_LINE copyright)
  add_custom_command(OUTPUT ${output}
    COMMAND ${PEMBLARK_MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION} "-DPUBLISHER=${publisher}" "-DCOPYRIGHT=${copyright}"
            -DPLUGIN_DLL=${dll} -DOUTFILE=${output} -DTARGET=${nsis_target} ${PEMBLARK_SETUP_SCRIPT}
    DEPENDS ${dll} ${PEMBLARK_SETUP_SCRIPT} ${CMAKE_SOURCE_DIR}/resources/identity.h
    COMMENT "Building the setup program ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  add_dependencies(${target} iTunes_Pemblark)
endfunction()
