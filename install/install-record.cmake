# Run by cmake --install, first and last: the record of what the install put
# below its prefix, which <prefix>/share/dravik-tessivpro/uninstall.sh reads
# to take it away again. Its paths are relative to the prefix, so it holds
# under DESTDIR and in a moved prefix. One line each:
#   file <path>     a file or link the install put
#   folder <path>   a folder the install made, deepest first ("." the prefix);
#                   taken away only while empty
# The folders an install makes are known only against those that existed
# before it began: the first step notes them. An install staged with DESTDIR
# knows nothing of the target it will be copied onto, where any shared folder
# may be there already: it records as made only the program's own folders,
# which nothing else uses.
# In: CMAKE_INSTALL_PREFIX; the list file names, one a line, every folder
# below the prefix that the install puts files in.

# An install script runs with no policies set; these functions keep the
# ones of the project (IN_LIST, while(TRUE)).
cmake_policy(VERSION 3.25)

# The folders the install may make: the prefix and every folder down to a
# destination.
function(tessiv_install_candidate_folders list_file out)
    file(STRINGS "${list_file}" destinations)
    set(folders .)
    foreach(destination IN LISTS destinations)
        set(path "${destination}")
        while(NOT path STREQUAL "")
            list(APPEND folders "${path}")
            get_filename_component(path "${path}" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Whether `path`, a file line of a record, names a place below the prefix
# as this install writes them: relative, with no "..", "." or empty part. A
# damaged earlier record must not lead the removal elsewhere.
function(tessiv_install_record_path_inside path out)
    if(path STREQUAL "" OR IS_ABSOLUTE "${path}" OR "/${path}/" MATCHES "/(\\.\\.?)?/")
        set(${out} FALSE PARENT_SCOPE)
    else()
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

# Before anything is installed: TESSIV_INSTALL_FOLDERS_BEFORE, the candidate
# folders that exist.
function(tessiv_install_record_begin list_file)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    tessiv_install_candidate_folders("${list_file}" candidates)
    set(existing)
    foreach(folder IN LISTS candidates)
        if(IS_DIRECTORY "${root}/${folder}")
            list(APPEND existing "${folder}")
        endif()
    endforeach()
    set(TESSIV_INSTALL_FOLDERS_BEFORE "${existing}" PARENT_SCOPE)
endfunction()

# After everything: writes the record `record_path` (relative to the prefix)
# from CMAKE_INSTALL_MANIFEST_FILES, keeping what an earlier install's record
# there names and still exists, and adds the record to the manifest.
# `own_folders`: the program's own folders, the only ones a staged install
# records as made.
function(tessiv_install_record_end list_file record_path own_folders)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(record "${root}/${record_path}")
    tessiv_install_candidate_folders("${list_file}" candidates)

    set(files "${record_path}")
    foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        # CMake's own steps note a file by its place on the target, without
        # DESTDIR; steps of this project may note it where it was written.
        string(FIND "${path}" "${root}/" at)
        if(at EQUAL 0)
            file(RELATIVE_PATH relative "${root}" "${path}")
        else()
            file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${path}")
        endif()
        if(relative MATCHES "^\\.\\./" OR IS_ABSOLUTE "${relative}")
            message(WARNING "Installed outside the prefix, left out of the removal record: ${path}")
        else()
            list(APPEND files "${relative}")
        endif()
    endforeach()

    set(made)
    foreach(relative IN LISTS files)
        get_filename_component(folder "${relative}" DIRECTORY)
        while(TRUE)
            if(folder STREQUAL "")
                set(folder .)
            endif()
            if(NOT folder IN_LIST candidates)
                message(WARNING "Not known whether the install made ${folder}: its removal leaves it")
            elseif(NOT folder IN_LIST TESSIV_INSTALL_FOLDERS_BEFORE)
                list(APPEND made "${folder}")
            endif()
            if(folder STREQUAL ".")
                break()
            endif()
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()

    # Installed again over an earlier install: what that one put and made
    # is still the program's, where its lines pass the rules this install's
    # own lines pass.
    if(EXISTS "${record}")
        file(STRINGS "${record}" earlier)
        foreach(line IN LISTS earlier)
            # (The match is read only after the test that makes it.)
            if(line MATCHES "^file (.+)$")
                set(path "${CMAKE_MATCH_1}")
                tessiv_install_record_path_inside("${path}" inside)
                if(NOT inside)
                    message(WARNING "Left out of the removal record, not a path below the prefix: ${line}")
                elseif(EXISTS "${root}/${path}" OR IS_SYMLINK "${root}/${path}")
                    list(APPEND files "${path}")
                endif()
            elseif(line MATCHES "^folder (.+)$")
                set(path "${CMAKE_MATCH_1}")
                if(NOT path IN_LIST candidates)
                    message(WARNING "Left out of the removal record, not a folder the install makes: ${line}")
                elseif(IS_DIRECTORY "${root}/${path}")
                    list(APPEND made "${path}")
                endif()
            endif()
        endforeach()
    endif()

    if(NOT "$ENV{DESTDIR}" STREQUAL "")
        set(own_made)
        foreach(folder IN LISTS made)
            if(folder IN_LIST own_folders)
                list(APPEND own_made "${folder}")
            endif()
        endforeach()
        set(made "${own_made}")
        message(STATUS "Staged with DESTDIR: the removal takes away no folder but the program's own")
    endif()

    list(REMOVE_DUPLICATES files)
    list(SORT files)
    list(REMOVE_DUPLICATES made)
    # Reverse order puts every folder before the one holding it.
    list(SORT made)
    list(REVERSE made)
    set(content "# What the install of Dravik Lumoran Tessiv Pro put below its prefix; read by uninstall.sh.\n")
    foreach(relative IN LISTS files)
        string(APPEND content "file ${relative}\n")
    endforeach()
    foreach(folder IN LISTS made)
        string(APPEND content "folder ${folder}\n")
    endforeach()
    # Whole or not at all: written beside it, then put in its place, so an
    # install cut short leaves the earlier record as it was.
    message(STATUS "Installing: ${record}")
    set(partial "${record}.partial")
    file(WRITE "${partial}" "${content}")
    file(CHMOD "${partial}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${partial}" "${record}")

    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${record_path}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# Whether install_manifest.txt may be written into the build tree: a user
# installing for themselves from a tree another user built may not, and
# needs it not (the record below the prefix serves the removal).
function(tessiv_install_manifest_writable build_dir out)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${build_dir}/install_manifest.txt"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()
