pragma ComponentBehavior: Bound

import QtQuick
import QtTest

// What every view test needs: finding controls by their text the way a user
// sees them, waiting for layouts, clicking.
TestCase {
    id: testCase

    // Where control() looks.
    property Item scope

    // The first visible item below `item` whose text is `text`.
    function itemWithText(item: Item, text: string): Item {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (!child.visible)
                continue;
            if (child.text === text)
                return child;
            const found = testCase.itemWithText(child, text);
            if (found)
                return found;
        }
        return null;
    }

    function control(text: string): Item {
        const found = testCase.itemWithText(testCase.scope, text);
        testCase.verify(found, "no visible control " + text);
        return found;
    }

    // Layouts place their children on the next polish; clicks need the places.
    function settle(item: Item) {
        for (let up = item; up; up = up.parent)
            testCase.waitForItemPolished(up);
    }

    function click(item: Item) {
        testCase.settle(item);
        testCase.mouseClick(item);
    }

    // A thumbs-up with a medium skin tone: two code points, one character.
    function emoji(count: int): string {
        return String.fromCodePoint(0x1F44D, 0x1F3FD).repeat(count);
    }
}
