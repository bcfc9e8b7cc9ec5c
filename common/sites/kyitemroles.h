#pragma once

// Tree item data roles shared by the site, favourite and discovery trees.
constexpr int KY_ITEM_ROLE_UUID = 11;    // uuid text of a unit or favourite group
constexpr int KY_ITEM_ROLE_CHANNEL = 32; // 0-based channel of a camera item
constexpr int KY_ITEM_ROLE_ICON = 33;    // resource path of the icon a site-tree item shows
