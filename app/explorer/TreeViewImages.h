// The project explorer's node images, by the image indexes the node kinds use.
#pragma once

#include <QIcon>

// 1 root, 2 project, 3 task, 4 connected instrument, 5 instrument not connected, 6 linked
// project, 7 borehole task; any other index gives an empty icon.
QIcon treeViewImage(int imageIndex);
