import QtQuick
import Sonvale.TestScreen
Item {}
