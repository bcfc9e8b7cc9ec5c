#pragma once

#include "common/sites/siteinfo.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The records of the map file (orvamap.xml). Texts are UTF-8, NUL-terminated
// within their field and never cut inside a character (siteSetText).
constexpr int KY_MAP_TEXT_CAPACITY = 64;  // names and uuids
constexpr int KY_MAP_FILE_CAPACITY = 256; // the picture's path

// Device kinds of mapItemInfo::type.
enum {
    KY_MAP_ITEM_CAMERA = 0,
    KY_MAP_ITEM_SENSOR = 1,
    KY_MAP_ITEM_RELAY = 2,
    KY_MAP_ITEM_AUDIO = 3,
    KY_MAP_ITEM_TEXT = 4,
    KY_MAP_ITEM_SERIAL = 5,
    KY_MAP_ITEM_OTHER = 6,
};

// Pictures of the map tree, the items and the link icons.
constexpr char KY_MAP_FOLDER_ICON[] = ":/img/dvr_cam/folderClose.png";
constexpr char KY_MAP_DVR_ICON[] = ":/img/dvr_cam/dvrConnected.png";
constexpr char KY_MAP_NVR_ICON[] = ":/img/dvr_cam/nvrConnected.png";
constexpr char KY_MAP_IPCAM_ICON[] = ":/img/dvr_cam/ipcamConnected.png";
constexpr char KY_MAP_CAMERA_ICON[] = ":/img/dvr_cam/camConnected.png";
constexpr char KY_MAP_CAMERA_MOTION_ICON[] = ":/img/dvr_cam/camMotion.png";
constexpr char KY_MAP_CAMERA_ALARM_ICON[] = ":/img/dvr_cam/camAlarm.png";
constexpr char KY_MAP_CAMERA_LOSS_ICON[] = ":/img/dvr_cam/camDisconnected.png";
constexpr char KY_MAP_SENSOR_ICON[] = ":/img/map view/23X21_map sensor s.png";
constexpr char KY_MAP_RELAY_ON_ICON[] = ":/img/alarm out/23X21_alarm.png";
constexpr char KY_MAP_RELAY_OFF_ICON[] = ":/img/alarm out/23X21_alarm_disable.png";
constexpr char KY_MAP_LINK_ICON[] = ":/img/map view/moveTab.png";
constexpr char KY_MAP_LINK_ALARM_ICON[] = ":/img/map view/moveTabAlarm.png";
constexpr char KY_MAP_LINK_MOTION_ICON[] = ":/img/map view/moveTabMotion.png";

// Label sides of mapItemInfo::posName.
enum { KY_MAP_LABEL_RIGHT = 0, KY_MAP_LABEL_LEFT = 1, KY_MAP_LABEL_TOP = 2, KY_MAP_LABEL_BOTTOM = 3 };

// One device placed on a map. Positions are thousandths of the map picture.
struct mapItemInfo
{
    char uuid[KY_MAP_TEXT_CAPACITY]; // the site's uuid
    int32_t idx;                     // camera channel, sensor input or relay output, from 0
    int32_t x;
    int32_t y;
    int32_t type;    // KY_MAP_ITEM_*
    int32_t posName; // KY_MAP_LABEL_*
    int32_t angle;   // degrees, clockwise
    int32_t flip;    // 1 left-right, 2 top-bottom, 3 both
    uint8_t usecov;  // kept for the map editor
    int32_t covang;
    int32_t covdist;
};

// A link of a map to another map; loaded and kept, not shown.
struct mapLinkInfo
{
    char name[KY_MAP_TEXT_CAPACITY];
    char uuid[KY_MAP_TEXT_CAPACITY];
};

// A link icon: leads to the map at `index` while that map is named `name`.
struct moveTabInfo
{
    int32_t x;
    int32_t y;
    int32_t index;
    char name[KY_MAP_TEXT_CAPACITY];
};

// One map. It owns its three lists; canvases and their widgets hold plain
// pointers into them until the map manager clears its maps.
struct mapInfo
{
    char name[KY_MAP_TEXT_CAPACITY];
    char uuid[KY_MAP_TEXT_CAPACITY];
    char file[KY_MAP_FILE_CAPACITY];
    int32_t ratio;
    std::vector<std::unique_ptr<mapItemInfo>> items;
    std::vector<std::unique_ptr<mapLinkInfo>> links;
    std::vector<std::unique_ptr<moveTabInfo>> moveTabs;
};

using KYMapList = std::vector<std::unique_ptr<mapInfo>>;

// The key a map tree device entry and a canvas item share: "uuid:type:idx".
QString mapDeviceKey(const QString &siteUuid, int type, int idx);
inline QString mapDeviceKey(const mapItemInfo &item)
{
    return mapDeviceKey(siteText(item.uuid), item.type, item.idx);
}

// "Sensor%1" and "Relay%1" with the 1-based number; idx + 1 is taken in 64
// bits, so the largest index read from a file cannot overflow.
QString mapSensorLabel(int idx);
QString mapRelayLabel(int idx);
