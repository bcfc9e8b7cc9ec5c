#pragma once

#include <QString>

// Where the releases come from: the update server's SSH account and the
// folder that holds one folder per release. Read once from the updater's
// settings; the defaults are the shipped account.
struct UpdateServer {
    static constexpr quint16 kDefaultPort = 22;

    QString host;
    quint16 port = kDefaultPort;
    QString user;
    QString password; // never logged
    QString baseFolder; // ends in "/"

    // The updater's settings (organisation and application name set by main),
    // each key falling back to the shipped value.
    static UpdateServer fromSettings();

    // "<base>DRAVIK/linux/<display version>", no "/" at its end.
    QString releaseFolder(const QString &displayVersion) const;
};

// Setting keys, in the updater's own settings file.
inline constexpr char KY_UPDATE_SETTING_HOST[] = "update/host";
inline constexpr char KY_UPDATE_SETTING_PORT[] = "update/port";
inline constexpr char KY_UPDATE_SETTING_USER[] = "update/user";
inline constexpr char KY_UPDATE_SETTING_PASSWORD[] = "update/password";
inline constexpr char KY_UPDATE_SETTING_BASE_FOLDER[] = "update/baseFolder";

// The updater's organisation and application names (its settings file and
// its per-user folder).
inline constexpr char KY_UPDATER_ORGANIZATION[] = "Dravik, Inc.";
inline constexpr char KY_UPDATER_APPLICATION[] = "updater";
