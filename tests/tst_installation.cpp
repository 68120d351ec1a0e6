// SPDX-License-Identifier: GPL-3.0-or-later
// Les règles d'installation : « cmake --install » dans un DESTDIR temporaire, ce qui arrive
// où, et ce que le menu des applications en lira.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPluginLoader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// code stays at -1 unless the program ended normally, so a program that did not start, ran too
// long or crashed can never be taken for a success.
struct Resultat {
    int code = -1;
    QString sortie;
};

// Runs a program to its end and returns its exit code and its text. An empty env means that the
// environment of the test is inherited.
Resultat lancer(const QString &programme, const QStringList &arguments, const QProcessEnvironment &env = {}) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    // Errors and normal output arrive in one text, so a failed check can show everything the
    // program said.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    // False when the program could not be started as well as after 60 seconds. Leaving here
    // destroys p, which kills a child that is still running.
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

}  // namespace

// initTestCase installs the built project once into a temporary tree, and the other slots only
// read that tree or run what is in it, through racine_. Qt Test calls initTestCase first and runs
// nothing else if it fails, so the tests can assume that the installation succeeded.
class TestInstallation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fichiersInstalles();
    void programmesInstalles();
    void moduleDesGraphiques();
    void entreeDuMenu();
    void icones();
    void validations_data();
    void validations();

private:
    // Deleted with the test object, together with everything installed in it.
    QTemporaryDir destdir_;
    QString racine_;  // DESTDIR + préfixe
};

void TestInstallation::initTestCase() {
    // A folder that could not be created has an empty path. DESTDIR would then be empty too, and
    // the installation would go to the real /opt/essai.
    QVERIFY(destdir_.isValid());
    // The environment given to QProcess replaces the inherited one entirely, so DESTDIR is added
    // to a copy of the current one; PATH and the rest are kept.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), destdir_.path());
    const Resultat r = lancer(QStringLiteral(KESMAR_CMAKE),
                              {QStringLiteral("--install"), QStringLiteral(KESMAR_CONSTRUCTION), QStringLiteral("--prefix"),
                               QStringLiteral("/opt/essai")},
                              env);
    QVERIFY2(r.code == 0, qPrintable(r.sortie));
    // CMake puts DESTDIR in front of the absolute prefix: /tmp/x and /opt/essai give
    // /tmp/x/opt/essai.
    racine_ = destdir_.path() + QStringLiteral("/opt/essai");
}

void TestInstallation::fichiersInstalles() {
    // Tout sous le préfixe demandé (rien hors de DESTDIR), aux places de GNUInstallDirs.
    QStringList fichiers;
    // The search starts at DESTDIR and not at racine_, so a file installed outside the prefix
    // appears in the list and makes the comparison fail.
    QDirIterator it(destdir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) fichiers << QDir(destdir_.path()).relativeFilePath(it.next());
    // A directory is read in no guaranteed order; both lists are sorted before they are compared.
    fichiers.sort();
    // The complete list, compared for equality: a new install rule needs a new line here, and a
    // file that is no longer installed fails as well.
    QStringList attendus{
        QStringLiteral("opt/essai/bin/kesmar"),
        QStringLiteral("opt/essai/bin/kesmar-base"),
        QStringLiteral("opt/essai/" KESMAR_DOSSIER_MODULES "/kesmar-graphiques.so"),
        QStringLiteral("opt/essai/share/applications/fr.kesmar.kesmar.desktop"),
        QStringLiteral("opt/essai/share/doc/kesmar/changelog.gz"),
        QStringLiteral("opt/essai/share/doc/kesmar/copyright"),
        QStringLiteral("opt/essai/share/icons/hicolor/256x256/apps/kesmar.png"),
        QStringLiteral("opt/essai/share/icons/hicolor/48x48/apps/kesmar.png"),
        QStringLiteral("opt/essai/share/icons/hicolor/scalable/apps/kesmar.svg"),
        QStringLiteral("opt/essai/share/man/man1/kesmar-base.1.gz"),
        QStringLiteral("opt/essai/share/man/man1/kesmar.1.gz"),
        QStringLiteral("opt/essai/share/metainfo/fr.kesmar.kesmar.metainfo.xml"),
    };
    attendus.sort();
    QCOMPARE(fichiers, attendus);
    for (const QString &f : {QStringLiteral("bin/kesmar"), QStringLiteral("bin/kesmar-base")})
        QVERIFY(QFileInfo(racine_ + u'/' + f).isExecutable());
    // The licence text must not be open to writing by everyone.
    QVERIFY(!(QFileInfo(racine_ + QStringLiteral("/share/doc/kesmar/copyright")).permissions() & QFile::WriteOther));
}

void TestInstallation::programmesInstalles() {
    // Installés, les programmes se suffisent : l'aide et la version sans écran, en français.
    const Resultat version = lancer(racine_ + QStringLiteral("/bin/kesmar"), {QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    // The line feed is part of the check: "kesmar 1.0.1" would be refused. As both channels are
    // merged, a warning printed before the version would fail here too.
    QVERIFY2(version.sortie.startsWith(QStringLiteral("kesmar 1.0\n")), qPrintable(version.sortie));
    QVERIFY(version.sortie.contains(QStringLiteral("GPL-3.0-or-later")));
    const Resultat aide = lancer(racine_ + QStringLiteral("/bin/kesmar"), {QStringLiteral("--help")});
    QCOMPARE(aide.code, 0);
    QVERIFY(aide.sortie.startsWith(QStringLiteral("Usage : kesmar [FICHIER]")));
    QVERIFY(aide.sortie.contains(QStringLiteral("~/.local/share/kesmar/Transactions.db")));
    // L'ordre de recherche dit comme il est suivi : le dossier du programme avant le registre retenu.
    const qsizetype propre = aide.sortie.indexOf(QStringLiteral("son propre dossier"));
    // indexOf gives -1 for a missing phrase. The first half refuses that for one phrase; for the
    // other, no position from 0 up is below -1, so its absence fails as well.
    QVERIFY(propre >= 0 && propre < aide.sortie.indexOf(QStringLiteral("la dernière fois")));
    const Resultat outil = lancer(racine_ + QStringLiteral("/bin/kesmar-base"), {QStringLiteral("--help")});
    QCOMPARE(outil.code, 0);
    QVERIFY(outil.sortie.startsWith(QStringLiteral("Usage : kesmar-base")));
}

void TestInstallation::moduleDesGraphiques() {
    // Là où le programme installé le cherche (par rapport à son propre dossier), un module de
    // Qt qui offre la fabrique des graphiques ; lu sans être chargé.
    const QString module =
        QDir::cleanPath(racine_ + QStringLiteral("/bin/" KESMAR_MODULES_RELATIF "/kesmar-graphiques.so"));
    QVERIFY2(QFileInfo(module).isFile(), qPrintable(module));
    // metaData() reads the identifier from the file without running any of the module's code. The
    // trailing /1 is part of the text compared, so a change of identifier must be repeated here.
    QCOMPARE(QPluginLoader(module).metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("fr.kesmar.kesmar.FabriqueGraphiques/1"));
    // Une bibliothèque privée : lisible, sans droit d'exécution.
    const QFile::Permissions droits = QFileInfo(module).permissions();
    QVERIFY(droits & QFile::ReadOther);
    // Loading a shared library requires the right to read it, not the right to execute it.
    QVERIFY(!(droits & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::WriteOther)));
}

void TestInstallation::entreeDuMenu() {
    // Lu à la main : QSettings prendrait le « ; » des listes pour un commentaire.
    QFile fichier(racine_ + QStringLiteral("/share/applications/fr.kesmar.kesmar.desktop"));
    QVERIFY(fichier.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entree;
    for (const QString &ligne : QString::fromUtf8(fichier.readAll()).split(u'\n')) {
        // Cut at the first "=", so a value may contain others. Group titles and blank lines have
        // none, and egal > 0 leaves them out.
        const qsizetype egal = ligne.indexOf(u'=');
        if (egal > 0 && !ligne.startsWith(u'#')) entree.insert(ligne.left(egal), ligne.mid(egal + 1));
    }
    // %f stands for a single file, which agrees with the one optional FICHIER shown by the help.
    QCOMPARE(entree.value(QStringLiteral("Exec")), QStringLiteral("kesmar %f"));
    QCOMPARE(entree.value(QStringLiteral("Icon")), QStringLiteral("kesmar"));
    // The closing ";" belongs to the value: lists in a desktop entry end with it.
    QCOMPARE(entree.value(QStringLiteral("Categories")), QStringLiteral("Office;Finance;"));
    QCOMPARE(entree.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(entree.value(QStringLiteral("GenericName")), QStringLiteral("Registre de comptes bancaires"));
    QVERIFY(entree.value(QStringLiteral("Comment")).contains(QStringLiteral("dépôts")));
    // Aucun type de fichier réclamé : un registre est un fichier SQLite comme un autre, et le
    // gestionnaire de fichiers ne doit pas proposer kesmar pour toute base SQLite.
    QVERIFY2(!entree.contains(QStringLiteral("MimeType")), qPrintable(entree.value(QStringLiteral("MimeType"))));
    QFile meta(racine_ + QStringLiteral("/share/metainfo/fr.kesmar.kesmar.metainfo.xml"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(meta.readAll());
    // The XML is searched as text and not parsed, so these elements must be written exactly like
    // this, without extra spaces or attributes.
    QVERIFY(xml.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
    // This name must be the one of the installed desktop file, otherwise the description is not
    // linked to the menu entry.
    QVERIFY(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">fr.kesmar.kesmar.desktop</launchable>")));
}

void TestInstallation::icones() {
    for (int taille : {48, 256}) {
        // A single arg() replaces both %1, giving 48x48 and then 256x256.
        QImageReader png(racine_ + QStringLiteral("/share/icons/hicolor/%1x%1/apps/kesmar.png").arg(taille));
        QCOMPARE(png.format(), QByteArray("png"));
        // The real size must match the folder name, since that name is what an icon theme uses to
        // choose an image.
        QCOMPARE(png.size(), QSize(taille, taille));
        const QImage image = png.read();
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // coins transparents : une icône, pas un carré
        // 255 is fully opaque; more than 200 asks for a centre that is clearly drawn, with a
        // little room for soft edges.
        QVERIFY(qAlpha(image.pixel(taille / 2, taille / 2)) > 200);
    }
}

// Each case names a checking tool and its arguments. Those beginning with share/ are relative to
// the installed tree and are completed in validations.
void TestInstallation::validations_data() {
    QTest::addColumn<QString>("outil");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop-file-validate") << "desktop-file-validate"
                                           << QStringList{QStringLiteral("share/applications/fr.kesmar.kesmar.desktop")};
    QTest::newRow("appstreamcli validate")
        << "appstreamcli"
        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                       QStringLiteral("share/metainfo/fr.kesmar.kesmar.metainfo.xml")};
}

void TestInstallation::validations() {
    QFETCH(QString, outil);
    QFETCH(QStringList, arguments);
    const QString programme = QStandardPaths::findExecutable(outil);
    // A machine without the tool skips the case instead of failing, so a skipped case says nothing
    // about the installed file.
    if (programme.isEmpty()) QSKIP("outil absent (./dev l'installe)");
    // QFETCH made a local copy, so completing the paths here does not alter the data table.
    // Options such as --no-net do not match the prefix and stay as they are.
    for (QString &a : arguments)
        if (a.startsWith(QLatin1String("share/"))) a = racine_ + u'/' + a;
    const Resultat r = lancer(programme, arguments);
    QVERIFY2(r.code == 0, qPrintable(r.sortie));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
