import QtQuick
import Sonvale.DesignSystem

// Lays items out in rows from left to right, breaking to a new row when the next item would not fit
// into the width it is given. Each element of `model` is its own identity; every item's width is
// measured after it has been laid out and remembered under its element (never forgotten), and the
// rows are broken again with the measured widths (an item not measured yet counts 50 points).
Item {
    id: root

    property var model: []
    property real spacing: Spacing.standard
    // Builds the item of one element; the element is its `modelData`.
    property Component delegate
    // Measured widths by element.
    property var sizes: ({})
    // The rows of the last pass, as lists of item indices.
    property var rows: [[]]

    implicitHeight: contentHeight
    property real contentHeight: 0

    function keyOf(element) {
        return String(element);
    }

    function measure(item, element) {
        if (!item)
            return;
        const key = keyOf(element);
        const next = Object.assign({}, sizes);
        next[key] = item.width;
        if (sizes[key] !== item.width) {
            sizes = next;
            Qt.callLater(relayout);
        }
    }

    function relayout() {
        const count = repeater.count;
        const widths = [];
        for (let i = 0; i < count; ++i) {
            const key = keyOf(root.model[i]);
            widths.push(sizes.hasOwnProperty(key) ? sizes[key] : -1);
        }
        rows = DesignMath.tagRows(widths, spacing, width);
        let top = 0;
        for (let r = 0; r < rows.length; ++r) {
            const row = rows[r];
            let height = 0;
            for (const index of row) {
                const item = repeater.itemAt(index);
                if (item)
                    height = Math.max(height, item.height);
            }
            let x = 0;
            for (const index of row) {
                const item = repeater.itemAt(index);
                if (!item)
                    continue;
                item.x = x;
                item.y = top + (height - item.height) / 2;
                x += item.width + spacing;
            }
            top += height + (r < rows.length - 1 ? spacing : 0);
        }
        contentHeight = top;
    }

    // Lint: Qt.callLater is a method; Qt 6.4's qmllint takes it for a property of unknown type.
    onWidthChanged: Qt.callLater(relayout) // qmllint disable type
    onSpacingChanged: Qt.callLater(relayout) // qmllint disable type
    onModelChanged: Qt.callLater(relayout) // qmllint disable type

    Repeater {
        id: repeater
        model: root.model
        delegate: root.delegate

        onItemAdded: (index, item) => {
            const element = root.model[index];
            item.widthChanged.connect(() => root.measure(item, element));
            item.heightChanged.connect(() => Qt.callLater(root.relayout));
            root.measure(item, element);
            Qt.callLater(root.relayout);
        }
    }
}
