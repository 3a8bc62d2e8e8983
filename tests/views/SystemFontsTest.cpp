// The family SystemFonts resolves a font to must be the one Qt draws the font
// with: the colour emoji rule is keyed on it, and a wrong key either leaves
// emoji to fontconfig's monochrome fallback or puts the emoji font in front
// of every character.
#include "views/SystemFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using lunotar::SystemFonts;

class SystemFontsTest : public QObject {
    Q_OBJECT

private slots:
    void resolvesAsQtDraws_data() {
        QTest::addColumn<QFont>("font");
        QTest::newRow("the desktop's font") << QGuiApplication::font();
        QTest::newRow("the desktop's fixed font")
            << QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QTest::newRow("fontconfig's monospace alias") << QFont(QStringLiteral("monospace"));
        QTest::newRow("fontconfig's sans-serif alias") << QFont(QStringLiteral("sans-serif"));
        QTest::newRow("fontconfig's serif alias") << QFont(QStringLiteral("serif"));
        QTest::newRow("Qt's generic Sans Serif") << QFont(QStringLiteral("Sans Serif"));
        QTest::newRow("an installed family, spelt in lower case")
            << QFont(QStringLiteral("dejavu sans"));
        QFont unknownFixed(QStringLiteral("No Such Family Mono"));
        unknownFixed.setStyleHint(QFont::TypeWriter);
        QTest::newRow("a missing family with the fixed-pitch hint") << unknownFixed;
        QFont unknownSerif(QStringLiteral("No Such Family"));
        unknownSerif.setStyleHint(QFont::Serif);
        QTest::newRow("a missing family with the serif hint") << unknownSerif;
        QFont unknownItalic(QStringLiteral("No Such Family"));
        unknownItalic.setItalic(true);
        QTest::newRow("a missing family in italics") << unknownItalic;
    }

    void resolvesAsQtDraws() {
        QFETCH(QFont, font);
        QCOMPARE(SystemFonts::resolvedFamily(font), QFontInfo(font).family());
    }

    void resolvedFamiliesAreInstalled() {
        // The rule is only ever keyed on families that Qt's database lists:
        // Qt keys substitutions by the name the text asks for.
        const SystemFonts fonts;
        const QStringList installed = QFontDatabase::families();
        QVERIFY(installed.contains(fonts.general().family()));
        QVERIFY(installed.contains(fonts.fixedFamily()));
    }

    void followsTheDesktopsFontChange() {
        // The fonts are resolved once; a new desktop font must replace them,
        // size and all, and tell the text styles.
        SystemFonts fonts;
        const QSignalSpy generalChanged(&fonts, &SystemFonts::generalChanged);
        const QSignalSpy fixedChanged(&fonts, &SystemFonts::fixedFamilyChanged);
        const QFont before = QGuiApplication::font();
        QFont changed(QStringLiteral("serif"));
        changed.setPointSize(before.pointSize() > 0 ? before.pointSize() + 5 : 15);
        QGuiApplication::setFont(changed);
        const QFont general = fonts.general();
        QGuiApplication::setFont(before);
        QCOMPARE(general.family(), QFontInfo(changed).family());
        QCOMPARE(general.pointSize(), changed.pointSize());
        QVERIFY(generalChanged.count() >= 1);
        QVERIFY(fixedChanged.count() >= 1);
    }
};

QTEST_MAIN(SystemFontsTest)
#include "SystemFontsTest.moc"
