#include "App/state/AppInfo.h"

#include <QTest>

using namespace sorvane;

class AppInfoTests : public QObject {
    Q_OBJECT

  private slots:
    void compiledInListNamesTheApplication() {
        QCOMPARE(AppInfo::displayName(), std::string("Sorvane"));
        QVERIFY(!AppInfo::stringEntry("SorvaneUpdatePublicKey").has_value());
    }

    void entriesOfHostileLists_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        QTest::newRow("string") << head + "<dict><key>K</key><string>v</string></dict></plist>" << true;
        QTest::newRow("not a string")
            << head + "<dict><key>K</key><integer>3</integer></dict></plist>" << false;
        QTest::newRow("array at top") << head + "<array><string>K</string></array></plist>" << false;
        QTest::newRow("truncated") << head + "<dict><key>K</key><str" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00bplist00", 12) << false;
    }

    void entriesOfHostileLists() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        const auto value = AppInfo::stringEntry(std::string_view(bytes.constData(), bytes.size()), "K");
        QCOMPARE(value.has_value(), found);
        if (found) QCOMPARE(*value, std::string("v"));
    }
};

QTEST_GUILESS_MAIN(AppInfoTests)
#include "AppInfoTests.moc"
