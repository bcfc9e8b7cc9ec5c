# Run by cmake --install: the two ways into the installed program folder,
# the link <prefix>/bin/TessivPro and the desktop entry whose Exec is the
# program's absolute path (a start from the menu, and the updater's relaunch,
# which keeps that path when it replaces the folder).
# In: CMAKE_INSTALL_PREFIX, TESSIV_PROGRAM_FOLDER (relative to the prefix),
# TESSIV_DESKTOP_ENTRY_TEMPLATE; DESTDIR is honoured as by install().

# A path as one argument of an Exec value: "%" doubled, quoted when it holds
# a character the Desktop Entry rules reserve (with ", `, $ and \ escaped
# inside the quotes), then every \ doubled again for the value's own escapes.
function(tessiv_desktop_exec_argument path out)
    if(path MATCHES "[\n\r\t]")
        message(FATAL_ERROR "The install prefix holds a line break or tab, which a desktop entry's Exec cannot carry: ${path}")
    endif()
    string(REPLACE "%" "%%" argument "${path}")
    if(argument MATCHES "[] \"'\\\\><~|&;$*?#()`[]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
        set(argument "\"${argument}\"")
    endif()
    string(REPLACE "\\" "\\\\" argument "${argument}")
    set(${out} "${argument}" PARENT_SCOPE)
endfunction()

# Writes both, and names them in the install manifest.
function(tessiv_install_launchers)
    set(program_name TessivPro)
    set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

    # The link is relative, so the prefix can move (or sit below DESTDIR).
    set(link "${destination}/bin/${program_name}")
    message(STATUS "Installing: ${link}")
    file(MAKE_DIRECTORY "${destination}/bin")
    file(REMOVE "${link}")
    file(CREATE_LINK "../${TESSIV_PROGRAM_FOLDER}/${program_name}" "${link}" SYMBOLIC)

    tessiv_desktop_exec_argument("${CMAKE_INSTALL_PREFIX}/${TESSIV_PROGRAM_FOLDER}/${program_name}" TESSIV_EXEC)
    set(entry "${destination}/share/applications/tessivpro.desktop")
    message(STATUS "Installing: ${entry}")
    file(READ "${TESSIV_DESKTOP_ENTRY_TEMPLATE}" template)
    file(CONFIGURE OUTPUT "${entry}" CONTENT "${template}" @ONLY)
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}" "${entry}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

tessiv_install_launchers()
