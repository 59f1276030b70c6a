import QtQuick
import Sonvale.TestScreen 1.0
import Sonvale.TestDeclaresUp
Item {}
