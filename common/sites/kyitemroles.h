#pragma once

// Tree item data roles shared by the site, favourite and discovery trees.
// The numbers are fixed: other trees and saved layouts use the same roles.
// The uuid text of a unit or favourite group.
constexpr int KY_ITEM_ROLE_UUID = 11;
// The 0-based channel of a camera item.
constexpr int KY_ITEM_ROLE_CHANNEL = 32;
