// SPDX-License-Identifier: GPL-3.0-or-later
// Les graphiques viennent d'un module chargé quand on les demande : le programme démarre sans
// Qt Charts ni aucune bibliothèque dont seule une entrée de menu se sert ; un module absent ou
// abîmé se dit en français, et le reste du programme marche. Cette suite n'est pas liée au module.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "frmTransactions.h"
#include "moduleGraphiques.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Le module construit, là où les programmes de la construction le trouvent.
QString ModuleConstruit() {
    return QDir(DossierModules(QApplication::applicationDirPath())).filePath(NomModuleGraphiques());
}

}  // namespace

class TestModuleGraphiques : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        ReglagesAPart();  // hors des réglages de l'utilisateur et des autres fonctions
        QVERIFY2(QFileInfo(ModuleConstruit()).isFile(), qPrintable(ModuleConstruit()));
    }
    void moduleChargeAuPremierUsage();
    void moduleAbsentOuAbime_data();
    void moduleAbsentOuAbime();
    void bibliothequesDuDemarrage_data();
    void bibliothequesDuDemarrage();
};

void TestModuleGraphiques::moduleChargeAuPremierUsage() {
    // Le dossier des modules par défaut : celui de la construction, à la même place relative
    // que dans l'installation. Le menu ouvre la fenêtre, puis la ramène.
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QCOMPARE(QDir(principale.dossierModules).filePath(NomModuleGraphiques()), ModuleConstruit());
    QVERIFY(principale.Form_Load());
    principale.show();
    QVERIFY(!principale.fenetreGraphiques());
    principale.mnuGraphiques->trigger();
    QWidget *g = principale.fenetreGraphiques();
    QVERIFY(g);
    QTRY_VERIFY(g->isVisible());
    QCOMPARE(g->windowTitle(), QStringLiteral("Graphiques"));
    QVERIFY(!g->isModal());
    principale.mnuGraphiques->trigger();
    QCOMPARE(principale.fenetreGraphiques(), g);
    QCOMPARE(boites.boites.size(), std::size_t(0));
}

void TestModuleGraphiques::moduleAbsentOuAbime_data() {
    // Ce que trouve le programme à la place du module ; ce que dit la boîte.
    QTest::addColumn<QString>("contenu");  // "-" : pas de fichier ; "tronqué" : le début du vrai
    QTest::addColumn<bool>("dossierExiste");
    QTest::addColumn<QString>("cause");
    QTest::newRow("dossier des modules absent") << QStringLiteral("-") << false << QStringLiteral("est introuvable");
    QTest::newRow("module absent du dossier") << QStringLiteral("-") << true << QStringLiteral("est introuvable");
    QTest::newRow("fichier vide") << QString() << true << QStringLiteral("est abîmé");
    QTest::newRow("du texte") << QStringLiteral("ceci n'est pas une bibliothèque\n") << true
                              << QStringLiteral("est abîmé");
    QTest::newRow("module tronqué") << QStringLiteral("tronqué") << true << QStringLiteral("est abîmé");
}

void TestModuleGraphiques::moduleAbsentOuAbime() {
    QFETCH(QString, contenu);
    QFETCH(bool, dossierExiste);
    QFETCH(QString, cause);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString modules = dossierExiste ? dossier.path() : dossier.filePath(QStringLiteral("absent"));
    const QString fichier = QDir(modules).filePath(NomModuleGraphiques());
    if (contenu != QLatin1String("-")) {
        QByteArray octets = contenu.toUtf8();
        if (contenu == QLatin1String("tronqué")) {
            QFile vrai(ModuleConstruit());
            QVERIFY(vrai.open(QIODevice::ReadOnly));
            octets = vrai.read(vrai.size() / 8);  // l'en-tête ELF, sans la suite ni les sections
        }
        QFile f(fichier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(octets), qint64(octets.size()));
    }

    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    principale.dossierModules = modules;
    QVERIFY(principale.Form_Load());
    principale.show();

    // Une boîte d'erreur en français, qui nomme le fichier ; aucune fenêtre. Redemandés, les
    // graphiques le redisent (le module a pu être remis entre-temps).
    for (std::size_t fois = 1; fois <= 2; ++fois) {
        principale.mnuGraphiques->trigger();
        QCOMPARE(boites.boites.size(), fois);
        const BoitesNotees::Boite &b = boites.boites.back();
        QCOMPARE(b.icone, BoitesMessages::Icone::Avertissement);
        QCOMPARE(b.titre, QStringLiteral("Erreur"));
        QVERIFY2(b.texte.startsWith(QStringLiteral("Les graphiques ne peuvent pas s'ouvrir : leur module « %1 » %2")
                                        .arg(fichier, cause)),
                 qPrintable(b.texte));
        QVERIFY2(b.texte.contains(QStringLiteral("réinstaller kesmar")), qPrintable(b.texte));
        QVERIFY(!principale.fenetreGraphiques());
    }

    // Le reste marche : une transaction s'ajoute, le panneau suit, la liste s'ouvre.
    principale.txtDateTransaction->setText(QStringLiteral("2024-02-01"));
    principale.optDepot->setChecked(true);
    principale.txtMontantTransaction->setText(QStringLiteral("25"));
    principale.cmdAjouterTransaction->click();
    QCOMPARE(boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(f.nbLignes(), 2);
    QCOMPARE(principale.lblNbDepots->text(), QStringLiteral("2"));
    principale.mnuListerTransactions->trigger();
    QVERIFY(principale.fenetreListe());
    QTRY_VERIFY(principale.fenetreListe()->isVisible());
    principale.close();
}

void TestModuleGraphiques::bibliothequesDuDemarrage_data() {
    // Ce que seules des entrées de menu utilisent (les graphiques, leur export SVG) ou que rien
    // n'utilise plus (le canal entre deux démarrages est une prise Unix nue).
    QTest::addColumn<QString>("bibliotheque");
    for (const char *nom : {"libQt6Charts.so", "libQt6Svg.so", "libQt6OpenGL.so", "libQt6OpenGLWidgets.so", "libQt6Network.so"})
        QTest::newRow(nom) << QString::fromLatin1(nom);
}

void TestModuleGraphiques::bibliothequesDuDemarrage() {
    QFETCH(QString, bibliotheque);
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(KESMAR_PROGRAMME)});
    QVERIFY(ldd.waitForFinished(30000));
    QCOMPARE(ldd.exitCode(), 0);
    const QString liste = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(liste.contains(QStringLiteral("libQt6Widgets")), qPrintable(liste));  // ldd a bien lu le programme
    QVERIFY2(!liste.contains(bibliotheque), qPrintable(liste));
}

QTEST_MAIN(TestModuleGraphiques)
#include "tst_module_graphiques.moc"
