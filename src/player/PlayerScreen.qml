import QtQuick
import Sonvale.DesignSystem

Item {
    id: root
}
