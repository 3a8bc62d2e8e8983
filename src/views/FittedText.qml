pragma ComponentBehavior: Bound

import QtQuick
import Lunotar.ViewModel

// A read-only, selectable plain text that shows `fullText` at the largest size
// from `largestPixelSize` down to its `minimumScale` share that fits in
// `maximumLines`; when even the smallest size does not fit, the text is cut
// with an ellipsis. Text.Fit cannot shrink a text with a line limit and a
// TextEdit cannot shrink at all, so the size is searched with a hidden Text
// that lays out like this one. It fits again whenever the text, the width or
// the font changes. The text is shown in its logical order, left to right
// (Theme.leftToRight); `shownText` and `selectedPlainText` are without the
// marks that this takes.
TextEdit {
    id: root

    required property string fullText
    required property int largestPixelSize
    // Family and weight of the shown text; its size is the fitting's.
    required property font baseFont
    property real minimumScale: 1
    property int maximumLines: 1
    // What is shown, and what is selected, as plain text.
    readonly property string shownText: Theme.withoutDirectionMarks(root.text)
    // The marks take one place before and one after the text.
    readonly property string selectedPlainText: root.shownText.slice(Math.max(root.selectionStart - 1, 0), Math.max(root.selectionEnd - 1, 0))

    // Family, weight and size in one font, so that each is loaded once: set
    // one after another, every step would load a font of its own.
    function fontAt(pixelSize: int): font {
        return Qt.font({
            "family": root.baseFont.family,
            "weight": root.baseFont.weight,
            "pixelSize": pixelSize
        });
    }

    function fitsAt(pixelSize: int): bool {
        probe.font = root.fontAt(pixelSize);
        return probe.lineCount <= root.maximumLines;
    }

    // The longest start of the text that, with an ellipsis, fits at the given size.
    function cutToFit(text: string, pixelSize: int): string {
        probe.font = root.fontAt(pixelSize);
        let fitting = 0;
        let tooLong = Graphemes.count(text);
        while (tooLong - fitting > 1) {
            const middle = Math.floor((fitting + tooLong) / 2);
            probe.text = Theme.leftToRight(Graphemes.first(text, middle) + "…");
            if (probe.lineCount <= root.maximumLines)
                fitting = middle;
            else
                tooLong = middle;
        }
        return Graphemes.first(text, fitting) + "…";
    }

    function show(text: string, pixelSize: int) {
        root.text = Theme.leftToRight(text);
        root.font = root.fontAt(pixelSize);
    }

    function fit() {
        const text = root.fullText;
        const largest = root.largestPixelSize;
        if (root.width <= 0) {
            root.show(text, largest);
            return;
        }
        // The probe takes the font and width of now, not through bindings
        // that might update after this handler.
        probe.width = root.width;
        probe.text = Theme.leftToRight(text);
        if (root.fitsAt(largest)) {
            root.show(text, largest);
            return;
        }
        const smallest = Math.ceil(largest * root.minimumScale);
        if (!root.fitsAt(smallest)) {
            root.show(root.cutToFit(text, smallest), smallest);
            return;
        }
        let fitting = smallest;
        let tooLarge = largest;
        while (tooLarge - fitting > 1) {
            const middle = Math.floor((fitting + tooLarge) / 2);
            if (root.fitsAt(middle))
                fitting = middle;
            else
                tooLarge = middle;
        }
        root.show(text, fitting);
    }

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    // Until its layout sets a width, an item takes its implicit width, which
    // follows the text as it is shown: fitting to each of those widths would
    // load a font at every size the search tries. Without a width the text
    // shows at its largest size, and the layout's width is fitted to.
    width: 0
    // The first font, complete; each fitting sets the size it chose.
    font: root.fontAt(root.largestPixelSize)

    Component.onCompleted: root.fit()
    onFullTextChanged: root.fit()
    onLargestPixelSizeChanged: root.fit()
    onBaseFontChanged: root.fit()
    onWidthChanged: root.fit()
    onWrapModeChanged: root.fit()

    Text {
        id: probe

        visible: false
        font: root.fontAt(root.largestPixelSize)
        wrapMode: root.wrapMode
        textFormat: Text.PlainText
    }
}
