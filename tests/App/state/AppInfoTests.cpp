/*
 * Checks how AppInfo reads property lists. The list compiled into the application must give the
 * display name and version. stringEntry and appDisplayName applied to given bytes must return a
 * value only for a string stored under the asked key in a well-formed top-level dict. Malformed,
 * truncated, empty or non-list bytes give an empty optional instead of an error.
 */
#include "App/state/AppInfo.h"

#include <QTest>

using namespace sorvane;

class AppInfoTests : public QObject {
    Q_OBJECT

  private slots:
    void compiledInListNamesTheApplication() {
        QCOMPARE(AppInfo::appDisplayName(), std::string("Sorvane"));
        // The key is absent from the compiled-in list, so the lookup gives no value at all, not an
        // empty string.
        QVERIFY(!AppInfo::stringEntry("SorvaneUpdatePublicKey").has_value());
        // Only the compiled-in list itself knows this.
        QCOMPARE(AppInfo::stringEntry("CFBundleShortVersionString"), std::optional<std::string>("0.1"));
    }

    void entriesOfHostileLists_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        QTest::newRow("string") << head + "<dict><key>K</key><string>v</string></dict></plist>" << true;
        QTest::newRow("not a string")
            << head + "<dict><key>K</key><integer>3</integer></dict></plist>" << false;
        QTest::newRow("array at top") << head + "<array><string>K</string></array></plist>" << false;
        // The bytes are cut off inside an element, so the whole document is refused rather than
        // yielding what was read before the break.
        QTest::newRow("truncated") << head + "<dict><key>K</key><str" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\xff\xfe\0bplist00", 11) << false;
    }

    void entriesOfHostileLists() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        const auto value = AppInfo::stringEntry(std::string_view(bytes.constData(), bytes.size()), "K");
        QCOMPARE(value.has_value(), found);
        if (found) QCOMPARE(*value, std::string("v"));
    }

    void displayNameIsTheEntryWhenItIsAString_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("string") << QByteArray("<string>Kestrel</string>") << "Kestrel";
        // An empty string is still a string, so it is shown instead of the fallback name.
        QTest::newRow("empty string") << QByteArray("<string></string>") << "";
        QTest::newRow("not a string") << QByteArray("<integer>7</integer>") << "Sorvane";
        QTest::newRow("absent") << QByteArray() << "Sorvane";
    }

    void displayNameIsTheEntryWhenItIsAString() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, shown);
        // Every row carries CFBundleName as "Other", yet no row expects "Other". This shows the
        // fallback is the built-in name and never CFBundleName.
        const QByteArray list = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                "<key>CFBundleName</key><string>Other</string>" +
                                (entry.isEmpty() ? QByteArray() : "<key>CFBundleDisplayName</key>" + entry) +
                                "</dict></plist>";
        QCOMPARE(
            QString::fromStdString(AppInfo::appDisplayName(std::string_view(list.constData(), list.size()))),
            shown);
    }
};

QTEST_GUILESS_MAIN(AppInfoTests)
#include "AppInfoTests.moc"
