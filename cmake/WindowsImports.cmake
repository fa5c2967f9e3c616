# harpwell_check_windows_imports(TARGET): a test that the program needs no DLL but the system's own, so that
# it runs from any folder on a bare Windows: the C and C++ runtime support, winpthreads, zlib and liblzo2 must
# be linked in. Reads the import table with the toolchain's objdump.

set(HARPWELL_IMPORT_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/check_windows_imports.cmake")

function(harpwell_check_windows_imports target)
    if(NOT CMAKE_OBJDUMP)
        message(WARNING "No objdump for the target: the import check of ${target} is left out")
        return()
    endif()
    add_test(NAME ${target}.ImportsOnlySystemDlls
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -P ${HARPWELL_IMPORT_CHECK_SCRIPT})
endfunction()
