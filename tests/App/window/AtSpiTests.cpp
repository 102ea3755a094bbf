// The window as a screen reader reads it: through AT-SPI over D-Bus, from the
// accessibility bus and registry of at-spi2-core on a private session bus,
// with the window on a private X server. Qt's offscreen platform has no bridge
// to AT-SPI, so what QAccessible says need not reach a reader at all.
#include "App/state/StorageModel.h"
#include "App/window/ContentView.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"
#include "support/XServer.h"

#include <QAccessible>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* selectionInterface = "org.a11y.atspi.Selection";
constexpr const char* tableInterface = "org.a11y.atspi.Table";
constexpr int stateSelected = 23; // ATSPI_STATE_SELECTED

// One object as the bus names it.
struct Node {
    QString service;
    QString path;
    bool operator==(const Node&) const = default;
};

QList<Node> nodes(const QVariant& value) {
    QList<Node> found;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Node node;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> node.service >> path;
        argument.endStructure();
        node.path = path.path();
        found.append(node);
    }
    argument.endArray();
    return found;
}

// A client of the accessibility bus, as a screen reader is. Every call waits
// with the event loop running, since the window answering is in this process.
class Reader {
  public:
    // The bus launcher is started by the session bus with its environment;
    // without a runtime folder of its own it would put its socket at a fixed
    // path in the home, shared by every test running beside this one.
    bool connect(const QString& runtime) {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage private_ =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "UpdateActivationEnvironment");
        private_ << QVariant::fromValue(
            QMap<QString, QString>{{"XDG_RUNTIME_DIR", runtime}, {"HOME", runtime}});
        const QDBusMessage updated = QDBusConnection::sessionBus().call(private_, QDBus::Block, 10'000);
        if (updated.type() != QDBusMessage::ReplyMessage) {
            problem_ = "cannot set the bus launcher's environment: " + updated.errorMessage();
            return false;
        }
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        const QDBusMessage address = QDBusConnection::sessionBus().call(ask, QDBus::Block, 10'000);
        if (address.type() != QDBusMessage::ReplyMessage) {
            problem_ = "no accessibility bus: " + address.errorMessage();
            return false;
        }
        address_ = address.arguments().value(0).toString();
        bus_ = QDBusConnection::connectToBus(address_, "screen-reader");
        if (!bus_.isConnected()) {
            problem_ = "cannot reach the accessibility bus: " + bus_.lastError().message();
            return false;
        }
        return true;
    }
    const QString& problem() const { return problem_; }
    const QString& address() const { return address_; }

    QDBusMessage call(const Node& node, const char* interface, const char* method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus_.asyncCall(message, 5'000);
        (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6'000);
        return pending.isFinished() ? pending.reply() : QDBusMessage();
    }
    QVariant property(const Node& node, const char* interface, const char* name) {
        const QDBusMessage reply = call(node, "org.freedesktop.DBus.Properties", "Get",
                                        {QString::fromLatin1(interface), QString::fromLatin1(name)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariant answer(const Node& node, const char* interface, const char* method,
                    const QVariantList& arguments = {}) {
        return call(node, interface, method, arguments).arguments().value(0);
    }

    QString name(const Node& node) { return property(node, accessibleInterface, "Name").toString(); }
    QString description(const Node& node) {
        return property(node, accessibleInterface, "Description").toString();
    }
    QString role(const Node& node) { return answer(node, accessibleInterface, "GetRoleName").toString(); }
    QStringList interfaces(const Node& node) {
        return answer(node, accessibleInterface, "GetInterfaces").toStringList();
    }
    QList<Node> children(const Node& node) { return nodes(answer(node, accessibleInterface, "GetChildren")); }
    bool has(const Node& node, int state) {
        const auto argument = answer(node, accessibleInterface, "GetState").value<QDBusArgument>();
        QList<uint> words;
        argument >> words;
        return words.size() == 2 && (words[state / 32] >> (state % 32)) & 1U;
    }
    QString text(const Node& node) {
        return interfaces(node).contains(textInterface)
                   ? answer(node, textInterface, "GetText", {0, -1}).toString()
                   : QString();
    }

    // The applications the registry knows, as a screen reader first asks.
    QList<Node> applications() {
        return children(Node{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"});
    }

    // The first object under `root` with this name and role, breadth first.
    std::optional<Node> find(const Node& root, const QString& name, const QString& role) {
        QList<Node> queue{root};
        for (int visited = 0; !queue.isEmpty() && visited < 2'000; ++visited) {
            const Node node = queue.takeFirst();
            if (this->role(node) == role && this->name(node) == name) return node;
            queue.append(children(node));
        }
        return std::nullopt;
    }

  private:
    QDBusConnection bus_{QString()};
    QString address_;
    QString problem_;
};

// What a reader can tell of a picker: its name, description, text and the
// option selected in its list.
struct Heard {
    QString name;
    QString description;
    QString text;
    QStringList selected;
    bool operator==(const Heard&) const = default;
};

char* toString(const Heard& heard) {
    return qstrdup(
        qPrintable(QStringLiteral("name \"%1\", description \"%2\", text \"%3\", selected [%4]")
                       .arg(heard.name, heard.description, heard.text, heard.selected.join(", "))));
}

} // namespace

class AtSpiTests : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir runtime_;
    Reader reader_;
    Node app_;

    Heard hear(const Node& picker) {
        Heard heard{reader_.name(picker), reader_.description(picker), reader_.text(picker), {}};
        for (const Node& list : reader_.children(picker))
            for (const Node& option : reader_.children(list))
                if (reader_.has(option, stateSelected)) heard.selected << reader_.name(option);
        return heard;
    }

    // The picker titled `title` in the shown window; fails the test without.
    std::optional<Node> picker(const QString& title) {
        auto found = reader_.find(app_, title, QStringLiteral("combo box"));
        if (!found)
            QTest::qFail(qPrintable("no combo box \"" + title + "\" over AT-SPI"), __FILE__, __LINE__);
        return found;
    }

    QStringList actionNames(const Node& node) {
        QStringList names;
        const auto argument = reader_.answer(node, actionInterface, "GetActions").value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name, description, keys;
            argument.beginStructure();
            argument >> name >> description >> keys;
            argument.endStructure();
            names << name;
        }
        argument.endArray();
        return names;
    }

  private slots:
    // Qt's bridge starts with the first question for it, as the first widget
    // made asks, and joins the registry once the bus is there.
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QFAIL("needs a private session bus (dbus-run-session)");
        QAccessible::isActive();
        QVERIFY(runtime_.isValid());
        QVERIFY(
            QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(reader_.connect(runtime_.path()), qPrintable(reader_.problem()));
        QVERIFY2(reader_.address().startsWith("unix:path=" + runtime_.path() + "/"),
                 qPrintable(reader_.address()));
        QList<Node> applications;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         applications = reader_.applications();
                         return !applications.isEmpty();
                     },
                     20'000),
                 "the window never joined the accessibility registry");
        app_ = applications.first();
    }

    // Each picker says its title and the option it shows: at the first start,
    // after its value changes, and after scans, whose results rebuild the list
    // around it.
    void pickersSayTheirTitleAndShownOption() {
        test::WindowFixture window;
        QComboBox* sort = nullptr;
        QComboBox* age = nullptr;
        FIND(sort, window.view.get(), "sort");
        FIND(age, window.view.get(), "age");
        const auto sortPicker = picker(QStringLiteral("Sort"));
        const auto agePicker = picker(QStringLiteral("Age"));
        if (!sortPicker || !agePicker) return;
        const auto heard = [](const QString& title, const QString& shown) {
            return Heard{title, shown, shown, {shown}};
        };

        QCOMPARE(hear(*sortPicker), heard("Sort", "Largest first"));
        QCOMPARE(hear(*agePicker), heard("Age", "Any age"));

        sort->setCurrentIndex(sort->findText(QStringLiteral("Name")));
        age->setCurrentIndex(age->findText(QStringLiteral("Unchanged 90+ days")));
        QCOMPARE(hear(*sortPicker), heard("Sort", "Name"));
        QCOMPARE(hear(*agePicker), heard("Age", "Unchanged 90+ days"));

        auto old = window.harness.item("web/target", 9'000'000);
        QVERIFY(window.scan(ModelHarness::result({old, window.harness.item("app/build")})));
        QCOMPARE(hear(*sortPicker), heard("Sort", "Name"));
        QCOMPARE(hear(*agePicker), heard("Age", "Unchanged 90+ days"));

        sort->setCurrentIndex(sort->findText(QStringLiteral("Oldest change")));
        age->setCurrentIndex(age->findText(QStringLiteral("Any age")));
        QVERIFY(window.scan(ModelHarness::result({old})));
        QCOMPARE(hear(*sortPicker), heard("Sort", "Oldest change"));
        QCOMPARE(hear(*agePicker), heard("Age", "Any age"));
    }

    // A picker's list opened and worked by keys: the option chosen there is what
    // the picker then says and marks; Escape leaves it so.
    void pickersSayTheOptionChosenInTheirList() {
        test::WindowFixture window;
        QComboBox* age = nullptr;
        FIND(age, window.view.get(), "age");
        const auto agePicker = picker(QStringLiteral("Age"));
        if (!agePicker) return;
        const auto heard = [](const QString& shown) { return Heard{"Age", shown, shown, {shown}}; };
        QCOMPARE(hear(*agePicker), heard("Any age"));

        for (const Qt::Key closing : {Qt::Key_Return, Qt::Key_Escape}) {
            age->setFocus(Qt::TabFocusReason);
            QTest::keyClick(age, Qt::Key_Space);
            QTRY_VERIFY(age->view()->isVisible());
            QTest::keyClick(age->view(), Qt::Key_Down);
            QTest::keyClick(age->view(), closing);
            QTRY_VERIFY(!age->view()->isVisible());
            QCOMPARE(age->currentText(), "Unchanged 30+ days");
            QTRY_COMPARE(hear(*agePicker), heard("Unchanged 30+ days"));
        }
    }

    // The sidebar's "Browse" heading is read and nothing more: no action, and
    // no route selects it, so "All storage found" stays chosen.
    void browseHeadingOffersNothingAndIsNeverSelected() {
        test::WindowFixture window;
        QVERIFY(window.scan(ModelHarness::result({window.harness.item("app/build")})));
        QListWidget* list = nullptr;
        FIND(list, window.view.get(), "categories");
        const auto categories = reader_.find(app_, QStringLiteral("Categories"), QStringLiteral("list"));
        QVERIFY(categories);
        const QList<Node> rows = reader_.children(*categories);
        QVERIFY(rows.size() > 2);
        const Node all = rows[0];
        const Node browse = rows[1];
        QCOMPARE(reader_.name(all), "All storage found");
        QCOMPARE(reader_.name(browse), "Browse");
        const auto onlyAllChosen = [&]() -> QString {
            QStringList chosen;
            for (QListWidgetItem* item : list->selectedItems())
                chosen << item->data(Qt::AccessibleTextRole).toString();
            if (chosen != QStringList{"All storage found"}) return "chosen: [" + chosen.join(", ") + "]";
            if (!reader_.has(all, stateSelected) || reader_.has(browse, stateSelected))
                return QStringLiteral("AT-SPI does not show \"All storage found\" alone selected");
            return {};
        };
        QCOMPARE(onlyAllChosen(), QString());

        reader_.call(browse, actionInterface, "DoAction", {0});
        QCOMPARE(onlyAllChosen(), QString());
        QCOMPARE(reader_.property(browse, actionInterface, "NActions").toInt(), 0);
        QCOMPARE(actionNames(browse), QStringList());

        if (reader_.interfaces(*categories).contains(selectionInterface)) {
            reader_.call(*categories, selectionInterface, "SelectChild", {1});
            QCOMPARE(onlyAllChosen(), QString());
        }
        if (reader_.interfaces(*categories).contains(tableInterface)) {
            reader_.call(*categories, tableInterface, "AddRowSelection", {1});
            QCOMPARE(onlyAllChosen(), QString());
        }

        const QRect heading = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, heading.center());
        QCOMPARE(onlyAllChosen(), QString());

        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(onlyAllChosen(), QString());
    }
};

// The X server and the bridge are chosen before the application starts.
int main(int argc, char** argv) {
    test::XServer x;
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.problem()));
        return 1;
    }
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    test::prepareApplication();
    AtSpiTests test;
    return QTest::qExec(&test, argc, argv);
}

#include "AtSpiTests.moc"
