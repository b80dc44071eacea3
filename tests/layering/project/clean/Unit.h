#pragma once
// QtCore only: passes the include guard.
#include <QString>
#include <QTimer>
