// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Graphiques » sur un vrai fichier : le menu, les onglets et les sélecteurs, le
// tableau égal aux séries, les infobulles au dix-millième, un fichier vide, les chiffres
// relus après une écriture, et l'image enregistrée (PNG, SVG, refus).
#include "aide_graphiques.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "dialoguesFichier.h"
#include "emplacement.h"
#include "fonctionsSql.h"
#include "frmGraphiques.h"
#include "frmKesmar.h"
#include "montants.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableWidget>
#include <QAbstractBarSeries>
#include <QValueAxis>
#include <QSettings>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Members are built in declaration order, so the file, the database object and the message
// recorder exist before the window that uses them. The window is therefore built before the
// constructor body fills and opens the database, and each test refreshes it through choisir() or
// by showing it.
struct Montage {
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    QString image;  // le nom que « choisit » l'utilisateur
    // The lambda reads image each time it is called, not when the window is built. A test can
    // therefore set the file name just before clicking the image button, and an untouched image
    // returns an empty string.
    frmGraphiques fenetre{bd, boites, [this](QWidget *, const QString &) { return image; }};
    // With rempli at false the database is opened with nothing added, which is how fichierVide()
    // gets its case. The inner block ends the writing connection before OuvrirBase() is called.
    explicit Montage(bool rempli = true) {
        if (rempli) {
            Base b(f.chemin());
            EnregistrerFonctions(b);
            RemplirGraphiques(b);
        }
        bd.OuvrirBase();
    }
    // Account 0 stands for all accounts. An empty year leaves the year selector alone, which suits
    // the balance tab since it spans every year. The explicit Actualiser() means the checks that
    // follow do not depend on which selector change triggers a refresh.
    void choisir(int idCompte, const QString &annee = QString()) {
        fenetre.cboCompte->setCurrentIndex(fenetre.cboCompte->findData(idCompte));
        if (!annee.isEmpty()) fenetre.cboAnnee->setCurrentIndex(fenetre.cboAnnee->findText(annee));
        fenetre.Actualiser();
    }
};

// Les montants d'une série, écrits comme le tableau les écrit.
QString texte(double dollars) { return TexteMontant(std::int64_t{std::llround(dollars * 10000.0)}); }

// Reads the column from top to bottom, so the comparisons check order as well as content. Every
// row must hold an item in that column, as the pointer is used directly; a table without rows
// gives an empty list.
QStringList colonne(const QTableWidget *t, int c) {
    QStringList l;
    for (int r = 0; r < t->rowCount(); ++r) l << t->item(r, c)->text();
    return l;
}

// Finds the first bar series through its abstract base class, so the orientation of the bars does
// not matter. It returns null when the chart has none; callers dereference the result at once, so
// the chart must be known to have data first.
QAbstractBarSeries *barres(QChart *c) {
    for (QAbstractSeries *s : c->series())
        if (auto *b = qobject_cast<QAbstractBarSeries *>(s)) return b;
    return nullptr;
}
// The same search for the line: the balance curve on one tab, the monthly net on the other. Null
// comes back for an empty chart, which is why the loops below leave early when the table has no
// rows.
QLineSeries *ligne(QChart *c) {
    for (QAbstractSeries *s : c->series())
        if (auto *l = qobject_cast<QLineSeries *>(s)) return l;
    return nullptr;
}

}  // namespace

// QtTest runs the private slots in declaration order and calls each test once per row of its _data
// slot. Every row builds its own file and window, so only the clipboard, the settings and the
// default locale are shared between tests.
class TestFenetreGraphiques : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The expected texts are French: month names, decimal commas, a space between thousands.
        // The default locale has to be set before any window or axis formats a value, which holds
        // here because this slot runs first.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        ReglagesAPart();  // hors des réglages de l'utilisateur et des autres fonctions
    }

    void menuOuvreUneSeuleFenetre();
    void tableauEgalAuxSeries_data();
    void tableauEgalAuxSeries();
    void infobulles_data();
    void infobulles();
    void parMoisSuitLesChoix_data();
    void parMoisSuitLesChoix();
    void soldeSuitLesChoix_data();
    void soldeSuitLesChoix();
    void lignesEcarteesSousLeGraphique_data();
    void lignesEcarteesSousLeGraphique();
    void courbesLissees_data();
    void courbesLissees();
    void nomsDesCategoriesLisibles();
    void fichierVide();
    void relueApresUneEcriture();
    void voirEnTableau();
    void image_data();
    void image();
    void prepositionDe_data();
    void prepositionDe();
    void fenetreAuClavier();
    void tableauVide_data();
    void tableauVide();
    void axeDesDatesSansRepetition_data();
    void axeDesDatesSansRepetition();
    void dossierDeLImage();
};

void TestFenetreGraphiques::menuOuvreUneSeuleFenetre() {
    FichierTest f;
    {
        // The block closes this connection before the main window's database object is created on
        // the same file.
        Base b(f.chemin());
        EnregistrerFonctions(b);
        RemplirGraphiques(b);
    }
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    QVERIFY(principale.mnuGraphiques->isVisible());
    QCOMPARE(principale.mnuGraphiques->text(), QStringLiteral("&Graphiques…"));
    // The account is chosen before the menu is used, because the new window takes its first
    // account from the main window. Set afterwards, it would not show whether that choice is
    // carried over.
    principale.cboCompte->setCurrentIndex(principale.cboCompte->findText(QStringLiteral("Épargne")));
    principale.mnuGraphiques->trigger();
    auto *g = qobject_cast<frmGraphiques *>(principale.fenetreGraphiques());
    QVERIFY(g);
    QTRY_VERIFY(g->isVisible());
    QCOMPARE(g->windowTitle(), QStringLiteral("Graphiques"));
    QVERIFY(!g->isModal());
    // Le compte de la fenêtre principale d'abord ; « Tous les comptes » en tête du sélecteur.
    QCOMPARE(g->cboCompte->currentText(), QStringLiteral("Épargne"));
    QCOMPARE(g->cboCompte->itemText(0), QStringLiteral("Tous les comptes"));
    QCOMPARE(g->cboAnnee->currentText(), QStringLiteral("2024"));
    QStringList onglets;
    for (int i = 0; i < g->tabGraphiques->count(); ++i) onglets << g->tabGraphiques->tabText(i);
    QCOMPARE(onglets, (QStringList{"Solde", "Par mois", "Par catégorie"}));
    QVERIFY(!g->cboAnnee->isEnabled());  // le solde couvre toutes les années
    // Un autre choix de l'utilisateur reste quand le menu ramène la fenêtre.
    g->cboCompte->setCurrentIndex(0);
    principale.mnuGraphiques->trigger();
    // Comparing pointers proves that the second trigger brought back the same window. The account
    // check that follows shows that the main window's choice, still Épargne, is not applied again.
    QCOMPARE(principale.fenetreGraphiques(), g);
    QCOMPARE(g->cboCompte->currentText(), QStringLiteral("Tous les comptes"));
    QCOMPARE(boites.boites.size(), std::size_t(0));
}

// Each row gives the tab, the account, the year, then the labels expected in the first column and
// the chart title. The balance rows pass an empty year, so choisir() leaves that selector as it
// is.
void TestFenetreGraphiques::tableauEgalAuxSeries_data() {
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("idCompte");
    QTest::addColumn<QString>("annee");
    QTest::addColumn<QStringList>("premiereColonne");
    QTest::addColumn<QString>("titre");
    QTest::newRow("solde, tous les comptes")
        << int(frmGraphiques::OngletSolde) << 0 << QString()
        << QStringList{"novembre 2023", "décembre 2023", "janvier 2024", "février 2024", "mars 2024", "avril 2024",
                       "mai 2024"}
        << QStringLiteral("Solde en fin de mois : Tous les comptes");
    // This account's first dated month is March 2024, so its table starts there and not in
    // November 2023 as it does for all accounts together.
    QTest::newRow("solde, un compte") << int(frmGraphiques::OngletSolde) << 2 << QString()
                                      << QStringList{"mars 2024", "avril 2024", "mai 2024"}
                                      << QStringLiteral("Solde en fin de mois : Épargne");
    // A year always gives twelve rows here, whether or not a month has transactions, so a row
    // number is also a month number counted from zero.
    QTest::newRow("par mois, douze mois") << int(frmGraphiques::OngletParMois) << 0 << QStringLiteral("2024")
                                          << QStringList{"janvier", "février", "mars", "avril", "mai", "juin",
                                                         "juillet", "août", "septembre", "octobre", "novembre",
                                                         "décembre"}
                                          << QStringLiteral("Dépôts et retraits de 2024 : Tous les comptes");
    // Categories go from the largest withdrawal total to the smallest. A transaction whose
    // category number no longer exists keeps a line of its own, apart from those that have no
    // category at all.
    QTest::newRow("par catégorie") << int(frmGraphiques::OngletParCategorie) << 0 << QStringLiteral("2024")
                                   << QStringList{"Loyer", "Épicerie", "(catégorie n° 3 absente)", "(sans catégorie)"}
                                   << QStringLiteral("Retraits de 2024 par catégorie : Tous les comptes");
}

// Compares the table with the values held by the chart series, both written through the same
// formatter. A difference in order, count or amount, down to the ten-thousandth, makes the lists
// differ.
void TestFenetreGraphiques::tableauEgalAuxSeries() {
    QFETCH(int, onglet);
    QFETCH(int, idCompte);
    QFETCH(QString, annee);
    QFETCH(QStringList, premiereColonne);
    QFETCH(QString, titre);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(onglet);
    m.choisir(idCompte, annee);
    // Le tableau tel que « Voir en tableau » le montre.
    QTableWidget *tableau = m.fenetre.tableau(static_cast<frmGraphiques::Onglet>(onglet));
    QChart *c = m.fenetre.graphique(static_cast<frmGraphiques::Onglet>(onglet));
    QCOMPARE(c->title(), titre);
    QCOMPARE(colonne(tableau, 0), premiereColonne);
    // Chaque chiffre dessiné est dans le tableau, au même rang.
    if (onglet == frmGraphiques::OngletSolde) {
        QStringList dessines;
        for (const QPointF &p : ligne(c)->points()) dessines << texte(p.y());
        QCOMPARE(colonne(tableau, 1), dessines);
    } else if (onglet == frmGraphiques::OngletParMois) {
        const QList<QBarSet *> jeux = barres(c)->barSets();
        QCOMPARE(jeux.size(), 2);
        // Bar set 0 holds deposits and set 1 withdrawals, while table column 0 holds the month.
        // Set j is therefore found in column j + 1, and the net drawn as a line is in column 3.
        for (int j = 0; j < 2; ++j) {
            QStringList dessines;
            for (int i = 0; i < jeux[j]->count(); ++i) dessines << texte(jeux[j]->at(i));
            QCOMPARE(colonne(tableau, j + 1), dessines);
        }
        QStringList nets;
        for (const QPointF &p : ligne(c)->points()) nets << texte(p.y());
        QCOMPARE(colonne(tableau, 3), nets);
        // Amounts are integers in ten-thousandths of a dollar. January has 2500.50 in deposits and
        // 845.2550 in withdrawals, so the net is 16552450, or 1655.2450. Checking a known figure
        // catches a table and a chart that agree on a wrong value.
        QCOMPARE(tableau->item(0, 3)->text(), TexteMontant(std::int64_t{25005000 - 8452550}));
    } else {
        const QBarSet *jeu = barres(c)->barSets().at(0);
        QStringList dessines;
        // The bar set is stored in the reverse order of the table: its last value is the first
        // row. With four categories, bar 3 is Loyer and bar 0 is the line without category.
        for (int i = jeu->count() - 1; i >= 0; --i) dessines << texte(jeu->at(i));  // la plus grande en haut
        QCOMPARE(colonne(tableau, 1), dessines);
        QCOMPARE(tableau->item(0, 2)->text(), QStringLiteral("78,4\u00a0%"));  // 800 / 1 020,355
    }
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreGraphiques::infobulles_data() {
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("jeu");      // -1 : la ligne
    QTest::addColumn<double>("x");     // rang d'une barre, ou abscisse sur la ligne
    QTest::addColumn<QString>("texte");
    // The last day of January at noon, local time, in milliseconds since the epoch, which is the
    // unit of the date axis.
    const double janvier = double(QDateTime(QDate(2024, 1, 31), QTime(12, 0)).toMSecsSinceEpoch());
    // Three days past the end of January is February 3, far nearer to that point than to the end
    // of February. The balance is 1000 + 1655.245 = 2655.245, exactly halfway between two cents,
    // and it goes to 2655.24 because 4 is even.
    QTest::newRow("solde : le point le plus proche, au centime à égalité vers le pair")
        << int(frmGraphiques::OngletSolde) << -1 << janvier + 3 * 86400000.0
        << QStringLiteral("Fin janvier 2024 : 2\u202f655,24\u00a0$");
    QTest::newRow("dépôts d'un mois") << int(frmGraphiques::OngletParMois) << 0 << 0.0
                                      << QStringLiteral("Dépôts de janvier 2024 : 2\u202f500,50\u00a0$ (3 transactions)");
    QTest::newRow("retraits d'un mois") << int(frmGraphiques::OngletParMois) << 1 << 2.0
                                        << QStringLiteral("Retraits de mars 2024 : 150,10\u00a0$ (3 transactions)");
    // On a line the pointer can be anywhere between two months: 1.9 must round to index 2, which
    // is March. Truncating it would give February.
    QTest::newRow("net d'un mois") << int(frmGraphiques::OngletParMois) << -1 << 1.9
                                   << QStringLiteral("Net de mars 2024 : -100,10\u00a0$ (3 transactions)");
    // April has one transaction but no withdrawal amount, so the count is that of the month's
    // transactions and not of the bar's own. The row also covers the singular and the elided «
    // d'avril ».
    QTest::newRow("mois élidé") << int(frmGraphiques::OngletParMois) << 1 << 3.0
                                << QStringLiteral("Retraits d'avril 2024 : 0,00\u00a0$ (1 transaction)");
    // Bar 2 of four is the second row of the table, because the bars are stored smallest first.
    // The amount 165.355 is halfway and goes to 165.36, 6 being even, and 165.355 / 1020.355 gives
    // 16.2 %.
    QTest::newRow("une catégorie") << int(frmGraphiques::OngletParCategorie) << 0 << 2.0
                                   << QStringLiteral("Épicerie : 165,36\u00a0$, 16,2\u00a0% des retraits (2 transactions)");
}

// Emits the series' own hover signals in place of moving a mouse, so the result does not depend on
// the window's layout. The window keeps the last tooltip text in derniereInfobulle, which is what
// gets compared.
void TestFenetreGraphiques::infobulles() {
    QFETCH(int, onglet);
    QFETCH(int, jeu);
    QFETCH(double, x);
    QFETCH(QString, texte);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(onglet);
    m.choisir(0, QStringLiteral("2024"));
    QChart *c = m.fenetre.graphique(static_cast<frmGraphiques::Onglet>(onglet));
    // The y passed is 0 whatever the point, so the amount in the tooltip has to come from the
    // window's data and not from the pointer's position.
    if (jeu < 0) emit ligne(c)->hovered(QPointF(x, 0), true);
    else emit barres(c)->barSets().at(jeu)->hovered(true, int(x));
    QCOMPARE(m.fenetre.derniereInfobulle, texte);
}

// « Par mois » garde ses séries d'un calcul à l'autre : après chaque choix, les barres, la
// ligne, l'axe, le titre et les infobulles disent la donnée nouvelle, pas l'ancienne.
void TestFenetreGraphiques::parMoisSuitLesChoix_data() {
    // Accounts and years are two lists read side by side, one pair per step, so they must have the
    // same length. The last pair must have data, since the tooltip is read from its bars.
    QTest::addColumn<QList<int>>("comptes");
    QTest::addColumn<QStringList>("annees");
    QTest::addColumn<int>("jeu");  // l'infobulle lue à la fin : 0 dépôts, 1 retraits
    QTest::addColumn<int>("mois");
    QTest::addColumn<QString>("bulle");
    QTest::newRow("tous puis Épargne : barres et axe rétrécis")
        << QList<int>{0, 2} << QStringList{"2024", "2024"} << 1 << 2
        << QStringLiteral("Retraits de mars 2024 : 120,10\u00a0$ (1 transaction)");
    QTest::newRow("Épargne puis tous") << QList<int>{2, 0} << QStringList{"2024", "2024"} << 1 << 2
                                       << QStringLiteral("Retraits de mars 2024 : 150,10\u00a0$ (3 transactions)");
    // The middle step is meant to empty the chart. The series must then come back complete, with
    // fresh tooltips, when the first choice is made again.
    QTest::newRow("en passant par une année vide")
        << QList<int>{0, 2, 0} << QStringList{"2024", "2023", "2024"} << 0 << 0
        << QStringLiteral("Dépôts de janvier 2024 : 2\u202f500,50\u00a0$ (3 transactions)");
    // Index 10 is November. The window stays on all accounts and only the year changes, so a
    // tooltip still tied to 2024 would name the wrong year.
    QTest::newRow("une autre année") << QList<int>{0, 0} << QStringList{"2024", "2023"} << 0 << 10
                                     << QStringLiteral("Dépôts de novembre 2023 : 1\u202f000,00\u00a0$ (1 transaction)");
}

void TestFenetreGraphiques::parMoisSuitLesChoix() {
    QFETCH(QList<int>, comptes);
    QFETCH(QStringList, annees);
    QFETCH(int, jeu);
    QFETCH(int, mois);
    QFETCH(QString, bulle);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(frmGraphiques::OngletParMois);
    for (qsizetype e = 0; e < comptes.size(); ++e) {
        m.choisir(comptes[e], annees[e]);
        QChart *c = m.fenetre.graphique(frmGraphiques::OngletParMois);
        QTableWidget *tableau = m.fenetre.tableau(frmGraphiques::OngletParMois);
        // An empty table must go with a chart that has no series. The step ends here because
        // barres() and ligne() would return null just below.
        if (tableau->rowCount() == 0) {
            QCOMPARE(c->title(), QStringLiteral("Aucune transaction"));
            QVERIFY(c->series().isEmpty());
            continue;
        }
        QCOMPARE(c->title(), QStringLiteral("Dépôts et retraits de %1 : %2").arg(annees[e], m.fenetre.cboCompte->currentText()));
        // Checked at every step with data, so a legend hidden by an empty step has to be shown
        // again.
        QVERIFY(c->legend()->isVisible());
        // Both bounds start at zero because bars grow from zero: the axis must include it even
        // when every value is on the same side.
        double mini = 0, maxi = 0;
        const QList<QBarSet *> jeux = barres(c)->barSets();
        for (int j = 0; j < 2; ++j) {
            QStringList dessines;
            for (int i = 0; i < jeux[j]->count(); ++i) {
                dessines << texte(jeux[j]->at(i));
                maxi = std::max(maxi, jeux[j]->at(i));
            }
            QCOMPARE(colonne(tableau, j + 1), dessines);
        }
        QStringList nets;
        for (const QPointF &p : ligne(c)->points()) {
            nets << texte(p.y());
            mini = std::min(mini, p.y());
            maxi = std::max(maxi, p.y());
        }
        QCOMPARE(colonne(tableau, 3), nets);
        // L'axe couvre les barres, sans garder l'échelle d'un choix précédent.
        const QList<QAbstractAxis *> axes = c->axes(Qt::Vertical);
        // Exactly one vertical axis after each step: a refresh that added an axis without reusing
        // or removing the old one would fail here on the second choice.
        QCOMPARE(axes.size(), 1);
        const auto *y = qobject_cast<QValueAxis *>(axes.first());
        QVERIFY(y);
        QVERIFY2(y->min() <= mini && y->max() >= maxi, qPrintable(QStringLiteral("%1..%2").arg(y->min()).arg(y->max())));
        // The upper bound may be rounded up, but to no more than twice the largest value. An axis
        // still scaled for a much bigger account would exceed that. The floor of 1.0 allows an
        // upper bound of 2 when nothing is above zero.
        QVERIFY2(y->max() <= 2 * std::max(maxi, 1.0), qPrintable(QString::number(y->max())));
    }
    QChart *c = m.fenetre.graphique(frmGraphiques::OngletParMois);
    // Reads a tooltip after all the steps, to check that the hover handler uses the latest data
    // and not what it had when the series was first made.
    emit barres(c)->barSets().at(jeu)->hovered(true, mois);
    QCOMPARE(m.fenetre.derniereInfobulle, bulle);
    QVERIFY(m.boites.boites.empty());
}

// « Solde » garde aussi sa ligne et ses axes : après chaque choix de compte, les points, les
// deux axes, le titre et l'infobulle disent le compte nouveau.
void TestFenetreGraphiques::soldeSuitLesChoix_data() {
    QTest::addColumn<QList<int>>("comptes");
    QTest::addColumn<QString>("bulle");  // l'infobulle du premier point, à la fin
    // Épargne starts below zero, so this row also checks that the vertical axis goes down to
    // negative balances.
    QTest::newRow("tous puis Épargne") << QList<int>{0, 2} << QStringLiteral("Fin mars 2024 : -120,10\u00a0$");
    QTest::newRow("Épargne puis tous") << QList<int>{2, 0} << QStringLiteral("Fin novembre 2023 : 1\u202f000,00\u00a0$");
    // Account 3 has no transactions: the chart loses its line and axes on the second step and must
    // rebuild them for the third.
    QTest::newRow("en passant par un compte vide")
        << QList<int>{1, 3, 2} << QStringLiteral("Fin mars 2024 : -120,10\u00a0$");
}

void TestFenetreGraphiques::soldeSuitLesChoix() {
    QFETCH(QList<int>, comptes);
    QFETCH(QString, bulle);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(frmGraphiques::OngletSolde);
    for (const int compte : comptes) {
        // No year is passed, as the balance covers all of them; only the account changes from step
        // to step.
        m.choisir(compte);
        QChart *c = m.fenetre.graphique(frmGraphiques::OngletSolde);
        QTableWidget *tableau = m.fenetre.tableau(frmGraphiques::OngletSolde);
        if (tableau->rowCount() == 0) {
            QCOMPARE(c->title(), QStringLiteral("Aucune transaction"));
            QVERIFY(c->series().isEmpty());
            continue;
        }
        QCOMPARE(c->title(), QStringLiteral("Solde en fin de mois : %1").arg(m.fenetre.cboCompte->currentText()));
        const QList<QPointF> points = ligne(c)->points();
        QStringList dessines;
        double mini = 0, maxi = 0;
        for (const QPointF &p : points) {
            dessines << texte(p.y());
            mini = std::min(mini, p.y());
            maxi = std::max(maxi, p.y());
        }
        QCOMPARE(colonne(tableau, 1), dessines);
        // value(0) gives null when the chart has no such axis, where first() would be invalid on
        // an empty list. The check two lines down then reports a missing axis as a plain test
        // failure.
        const auto *x = qobject_cast<QDateTimeAxis *>(c->axes(Qt::Horizontal).value(0));
        const auto *y = qobject_cast<QValueAxis *>(c->axes(Qt::Vertical).value(0));
        QVERIFY(x && y);
        QCOMPARE(c->axes().size(), 2);
        QVERIFY(x->min().toMSecsSinceEpoch() <= points.first().x() && x->max().toMSecsSinceEpoch() >= points.last().x());
        // Pas d'axe gardé d'un compte précédent : il commence au premier mois montré.
        QVERIFY(x->min().toMSecsSinceEpoch() >= points.first().x() - 16.0 * 86400000.0);
        QVERIFY(y->min() <= mini && y->max() >= maxi);
        QVERIFY2(y->max() <= 2 * std::max(maxi, 1.0), qPrintable(QString::number(y->max())));
    }
    QChart *c = m.fenetre.graphique(frmGraphiques::OngletSolde);
    emit ligne(c)->hovered(ligne(c)->points().first(), true);
    QCOMPARE(m.fenetre.derniereInfobulle, bulle);
    QVERIFY(m.boites.boites.empty());
}

// The text gives the number of transactions set aside for lack of a valid date, and their amount.
// Its scope follows the tab: every year for the balance, the chosen year for the other two.
void TestFenetreGraphiques::lignesEcarteesSousLeGraphique_data() {
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("idCompte");
    QTest::addColumn<QString>("texte");
    QTest::newRow("solde") << int(frmGraphiques::OngletSolde) << 0
                           << QStringLiteral("Hors du graphique, faute de date valide : 2 transactions (-92,00\u00a0$).");
    // Of the two transactions set aside, only one can be tied to 2024, for -99.00. The other
    // accounts for the remaining +7.00 of the -92.00 shown on the balance tab.
    QTest::newRow("par mois")
        << int(frmGraphiques::OngletParMois) << 0
        << QStringLiteral("Hors du graphique, faute de date valide : 1 transaction de 2024 (-99,00\u00a0$).");
    // This tab shows withdrawals only, so the same 99.00 is counted as a withdrawal and written
    // without a minus sign.
    QTest::newRow("par catégorie")
        << int(frmGraphiques::OngletParCategorie) << 1
        << QStringLiteral("Hors du graphique, faute de date valide : 1 retrait de 2024 (99,00\u00a0$).");
    QTest::newRow("rien d'écarté") << int(frmGraphiques::OngletSolde) << 2 << QString();
}

void TestFenetreGraphiques::lignesEcarteesSousLeGraphique() {
    QFETCH(int, onglet);
    QFETCH(int, idCompte);
    QFETCH(QString, texte);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(onglet);
    m.choisir(idCompte, QStringLiteral("2024"));
    QCOMPARE(m.fenetre.pages[static_cast<std::size_t>(onglet)].lblEcartees->text(), texte);
}

// Le lissage n'est demandé que pour les courbes : la ligne reste lisse (des pixels de bord à
// demi couverts, entre son bleu et le blanc), les droites de la grille restent d'un pixel net.
void TestFenetreGraphiques::courbesLissees_data() {
    QTest::addColumn<int>("onglet");
    QTest::newRow("solde") << int(frmGraphiques::OngletSolde);
    QTest::newRow("net du mois") << int(frmGraphiques::OngletParMois);
}

void TestFenetreGraphiques::courbesLissees() {
    QFETCH(int, onglet);
    Montage m;
    // A fixed size keeps the number of pixels counted below comparable from one run to the next.
    m.fenetre.resize(920, 600);
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(onglet);
    m.choisir(0, QStringLiteral("2024"));
    QChartView *vue = m.fenetre.pages[static_cast<std::size_t>(onglet)].vue;
    const QImage image = vue->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The plot area is widened to whole pixels, then cut to the image so that pixelColor() is
    // never asked for a point outside it.
    const QRect zone = vue->chart()->plotArea().toAlignedRect().intersected(image.rect());
    // Le bleu de la ligne est 1f4e9a ; un pixel de bord est un bleu plus pâle, vers le blanc.
    int bords = 0, pleins = 0;
    for (int y = zone.top(); y <= zone.bottom(); ++y) {
        for (int x = zone.left(); x <= zone.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue minus red is 154 - 31 = 123 for the line's full colour and 0 for white or grey.
            // A pixel half covered over white gives about 61 and is kept; one covered by a quarter
            // gives about 31 and is left out.
            if (c.blue() - c.red() < 40) continue;
            if (c.rgb() == QColor(0x1f, 0x4e, 0x9a).rgb()) ++pleins;
            else ++bords;
        }
    }
    // A smooth line has many pale edge pixels next to its full ones. When no blue is found at all,
    // the test is 0 > 0 and fails, so a missing curve does not pass for a smooth one.
    QVERIFY2(bords > pleins / 4, qPrintable(QStringLiteral("%1 pixels de bord pour %2 pleins").arg(bords).arg(pleins)));
    // La courbe a été reconnue : le reste n'est pas lissé (sinon, tout l'est, lentement).
    QVERIFY(!vue->renderHints().testFlag(QPainter::Antialiasing));
}

// Vingt-cinq catégories dans la fenêtre à sa taille d'ouverture : chaque nom reste écrit en entier.
void TestFenetreGraphiques::nomsDesCategoriesLisibles() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // One withdrawal per category, each on its own day: the day is padded to two digits, so 5
    // becomes 2024-03-05, and 25 stays within the month. The amounts all differ, from 10 to 250.
    for (int c = 1; c <= 25; ++c) {
        f.categorie(c, QStringLiteral("Catégorie %1").arg(c));
        f.transaction(QStringLiteral("2024-03-%1").arg(c, 2, 10, QChar(u'0')), kRetrait, 10.0 * c, 1, c);
    }
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    frmGraphiques fenetre(bd, boites);
    fenetre.resize(920, 600);
    fenetre.show();
    fenetre.tabGraphiques->setCurrentIndex(frmGraphiques::OngletParCategorie);
    QChartView *vue = fenetre.pages[frmGraphiques::OngletParCategorie].vue;
    // The labels are laid out through events, so these must be handled before the drawing.
    // Otherwise labelsTruncated() could answer for a layout that has not been done yet.
    QCoreApplication::processEvents();  // la mise en place des étiquettes
    vue->grab();
    const QList<QAbstractAxis *> axes = vue->chart()->axes(Qt::Vertical);
    QCOMPARE(axes.size(), 1);
    QCOMPARE(qobject_cast<QBarCategoryAxis *>(axes.first())->count(), 25);
    QVERIFY(!axes.first()->labelsTruncated());
}

// With no transaction, every tab must show the same title and hold no series, axis or table row,
// and going through the tabs must not raise a message box.
void TestFenetreGraphiques::fichierVide() {
    Montage m(false);
    m.fenetre.show();
    QCOMPARE(m.fenetre.cboAnnee->count(), 0);
    for (int o = 0; o < 3; ++o) {
        m.fenetre.tabGraphiques->setCurrentIndex(o);
        QChart *c = m.fenetre.graphique(static_cast<frmGraphiques::Onglet>(o));
        QCOMPARE(c->title(), QStringLiteral("Aucune transaction"));
        QVERIFY(c->series().isEmpty());
        QVERIFY(c->axes().isEmpty());  // pas d'axe venu de nulle part
        QCOMPARE(m.fenetre.tableau(static_cast<frmGraphiques::Onglet>(o))->rowCount(), 0);
    }
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreGraphiques::relueApresUneEcriture() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    principale.mnuGraphiques->trigger();
    auto *g = qobject_cast<frmGraphiques *>(principale.fenetreGraphiques());
    QTRY_VERIFY(g->isVisible());
    // 1000000 ten-thousandths are the 100 dollars deposited in January, the only month so far.
    QCOMPARE(colonne(g->tableau(frmGraphiques::OngletSolde), 1), QStringList{TexteMontant(std::int64_t{1000000})});
    // Un ajout de la fenêtre principale : le graphique montré suit, un autre mois apparaît.
    principale.txtDateTransaction->setText(QStringLiteral("2024-03-02"));
    principale.optRetrait->setChecked(true);
    principale.txtMontantTransaction->setText(QStringLiteral("30"));
    principale.cmdAjouterTransaction->click();
    // February has no transaction but still gets a row that repeats January's balance: 100, 100,
    // then 100 - 30 = 70 in March. The window was not touched, so the refresh has to come from the
    // main window's entry.
    QCOMPARE(colonne(g->tableau(frmGraphiques::OngletSolde), 1),
             (QStringList{TexteMontant(std::int64_t{1000000}), TexteMontant(std::int64_t{1000000}), TexteMontant(std::int64_t{700000})}));
    QCOMPARE(g->cboAnnee->currentText(), QStringLiteral("2024"));
    // Les autres onglets se recalculent quand on les montre.
    g->tabGraphiques->setCurrentIndex(frmGraphiques::OngletParMois);
    // Row 2 is March and column 2 the withdrawals: 300000 is the 30 dollars just added.
    QCOMPARE(g->tableau(frmGraphiques::OngletParMois)->item(2, 2)->text(), TexteMontant(std::int64_t{300000}));
    // Une écriture faite par un autre moyen se voit à la prochaine apparition.
    f.transaction(QStringLiteral("2025-06-01"), kDepot, 5, 1);
    // The write above went straight to the file, without the main window. Hiding the window and
    // using the menu again makes it appear anew, which is when it has to read the file again.
    g->hide();
    principale.mnuGraphiques->trigger();
    QTRY_VERIFY(g->isVisible());
    // Years are listed from the newest, so 2025 takes the first place. The selection must then
    // follow the text 2024 and not its former position in the list.
    QCOMPARE(g->cboAnnee->itemText(0), QStringLiteral("2025"));
    QCOMPARE(g->cboAnnee->currentText(), QStringLiteral("2024"));  // le choix fait reste
}

void TestFenetreGraphiques::voirEnTableau() {
    Montage m;
    m.fenetre.show();
    // Page 0 is the balance, the tab shown at opening; that is why no tab is selected here.
    auto &p = m.fenetre.pages[0];
    QCOMPARE(p.cmdTableau->text(), QStringLiteral("Voir en &tableau"));
    p.cmdTableau->click();
    QCOMPARE(p.pile->currentWidget(), static_cast<QWidget *>(p.tableau));
    QCOMPARE(p.cmdTableau->text(), QStringLiteral("Voir le &graphique"));
    // Ctrl+C : les cellules choisies, à coller dans un tableur.
    p.tableau->setFocus();
    // Selects rows 0 and 1 over columns 0 and 1, so the copy has both several cells in a row and
    // several rows.
    p.tableau->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    QTest::keyClick(p.tableau, Qt::Key_C, Qt::ControlModifier);
    // Cells are separated by a tab and each row ends with a line break, the last one included. The
    // amounts are copied as displayed, with their non-breaking spaces and the dollar sign.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("novembre 2023\t1\u202f000,00\u00a0$\ndécembre 2023\t1\u202f000,00\u00a0$\n"));
    p.cmdTableau->click();
    QCOMPARE(p.pile->currentWidget(), static_cast<QWidget *>(p.vue));
}

void TestFenetreGraphiques::image_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("tableauMontre");
    QTest::addColumn<bool>("ecrit");
    QTest::newRow("PNG") << QStringLiteral("solde.png") << false << true;
    // Covers two things at once: the extension is accepted in capitals, and the image can be saved
    // while the table hides the chart.
    QTest::newRow("PNG, tableau montré") << QStringLiteral("solde.PNG") << true << true;
    QTest::newRow("SVG") << QStringLiteral("solde.svg") << false << true;
    QTest::newRow("autre extension refusée") << QStringLiteral("solde.bmp") << false << false;
    // The folder « absent » is never created, so the name is acceptable but the write itself must
    // fail and be reported.
    QTest::newRow("dossier absent") << QStringLiteral("absent/solde.png") << false << false;
}

void TestFenetreGraphiques::image() {
    QFETCH(QString, nom);
    QFETCH(bool, tableauMontre);
    QFETCH(bool, ecrit);
    Montage m;
    m.fenetre.show();
    // Must be set before the click, since the window asks for the name at that moment through the
    // function given by Montage.
    m.image = QDir(m.f.dossier()).filePath(nom);
    if (tableauMontre) m.fenetre.pages[0].cmdTableau->click();
    m.fenetre.pages[0].cmdImage->click();
    QCOMPARE(QFileInfo::exists(m.image), ecrit);
    if (!ecrit) {
        QCOMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QVERIFY(m.boites.dernierTexte().startsWith(QStringLiteral("L'image n'a pas été enregistrée")));
        // The temporary folder must hold the database and nothing else, so a refused or failed
        // save leaves no file behind.
        QCOMPARE(QDir(m.f.dossier()).entryList(QDir::Files), QStringList{"Transactions.db"});  // rien à moitié
        return;
    }
    QVERIFY(m.boites.boites.empty());
    if (nom.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(m.image);
        QVERIFY(svg.isValid());
        QVERIFY(svg.defaultSize().width() > 100);
    } else {
        const QImage lue(m.image);
        QVERIFY(!lue.isNull());
        QVERIFY(lue.width() > 100 && lue.height() > 100);
        // Pas une image blanche : le tracé y est.
        int couleurs = 0;
        // The corner pixel serves as background colour. One pixel in three is looked at in each
        // direction, and the search stops after the first row where another colour is found.
        const QRgb fond = lue.pixel(0, 0);
        for (int y = 0; y < lue.height() && couleurs == 0; y += 3)
            for (int x = 0; x < lue.width(); x += 3)
                if (lue.pixel(x, y) != fond) ++couleurs;
        QVERIFY(couleurs > 0);
    }
}

void TestFenetreGraphiques::prepositionDe_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("texte");
    QTest::newRow("consonne") << "janvier" << "de janvier";
    QTest::newRow("avril") << "avril" << "d'avril";
    QTest::newRow("voyelle accentuée") << "août" << "d'août";
    QTest::newRow("octobre") << "octobre" << "d'octobre";
    QTest::newRow("majuscule accentuée") << "Épicerie" << "d'Épicerie";
    // The letter y is treated as a vowel here, so the preposition is elided before it.
    QTest::newRow("y") << "Yverdon" << "d'Yverdon";
    QTest::newRow("chiffres") << "2024" << "de 2024";
}

// The function returns the preposition together with the name, so the space or the apostrophe
// between them is part of what is compared.
void TestFenetreGraphiques::prepositionDe() {
    QFETCH(QString, nom);
    QFETCH(QString, texte);
    QCOMPARE(PrepositionDe(nom), texte);
}

// Une fenêtre pour les lecteurs d'écran ; Échap la ferme ; « Fermer » a sa lettre.
void TestFenetreGraphiques::fenetreAuClavier() {
    Montage m;
    m.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.fenetre));
    // Asks Qt for what a screen reader would be given: the role must be that of a window, and the
    // name its title.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&m.fenetre);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Window);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Graphiques"));
    QCOMPARE(m.fenetre.cmdFermer->text(), QStringLiteral("&Fermer"));
    QSet<QChar> lettres;  // aucune lettre prise deux fois
    for (QAbstractButton *b : m.fenetre.findChildren<QAbstractButton *>()) {
        const qsizetype i = b->text().indexOf(u'&');
        // Buttons hidden within the window are skipped, such as those on tabs not shown, so two
        // tabs may use the same letter. A button without an ampersand has no letter to reserve.
        if (i >= 0 && b->isVisibleTo(&m.fenetre)) {
            const QChar l = b->text().at(i + 1).toLower();
            // A letter already met is refused only when the button at hand has the same parent as
            // « Fermer ».
            QVERIFY2(!lettres.contains(l) || b->parentWidget() != m.fenetre.cmdFermer->parentWidget(), qPrintable(b->text()));
            lettres.insert(l);
        }
    }
    QApplication::setActiveWindow(&m.fenetre);
    m.fenetre.tabGraphiques->setFocus();
    // Sends Escape to the widget that has the focus, as a user would, which shows that the key
    // reaches the window from inside the tabs. The window itself receives it when no widget has
    // the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m.fenetre, Qt::Key_Escape);
    QTRY_VERIFY(!m.fenetre.isVisible());
}

// Un tableau sans ligne dit « Aucune transaction », comme le graphique.
void TestFenetreGraphiques::tableauVide_data() {
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("idCompte");
    QTest::addColumn<bool>("vide");
    // Account 3 exists but has no transactions, which is a different case from a file with nothing
    // in it.
    QTest::newRow("solde d'un compte vide") << int(frmGraphiques::OngletSolde) << 3 << true;
    QTest::newRow("par mois d'un compte vide") << int(frmGraphiques::OngletParMois) << 3 << true;
    QTest::newRow("par catégorie d'un compte vide") << int(frmGraphiques::OngletParCategorie) << 3 << true;
    QTest::newRow("solde d'un compte rempli") << int(frmGraphiques::OngletSolde) << 1 << false;
}

void TestFenetreGraphiques::tableauVide() {
    QFETCH(int, onglet);
    QFETCH(int, idCompte);
    QFETCH(bool, vide);
    Montage m;
    m.fenetre.show();
    m.fenetre.tabGraphiques->setCurrentIndex(onglet);
    m.choisir(idCompte, QStringLiteral("2024"));
    frmGraphiques::Page &p = m.fenetre.pages[static_cast<std::size_t>(onglet)];
    // The table must be brought to the front first: isVisible() is true only when all the parents
    // are shown, so the label would count as hidden behind the chart.
    p.cmdTableau->click();
    QCOMPARE(p.pile->currentWidget(), static_cast<QWidget *>(p.tableau));
    QCOMPARE(p.tableau->rowCount() == 0, vide);
    QCOMPARE(p.lblTableauVide->isVisible(), vide);
    QCOMPARE(p.lblTableauVide->text(), QStringLiteral("Aucune transaction"));
    if (vide) QCOMPARE(m.fenetre.graphique(static_cast<frmGraphiques::Onglet>(onglet))->title(), p.lblTableauVide->text());
}

// Les graduations de « Solde » ne répètent pas leur texte, sur quelques mois comme sur des années.
void TestFenetreGraphiques::axeDesDatesSansRepetition_data() {
    QTest::addColumn<int>("mois");
    // The spans run from one month to twenty years, with neighbouring values around one year and
    // three years (12 and 13, 36 and 37).
    for (int n : {1, 2, 3, 7, 11, 12, 13, 36, 37, 72, 240}) QTest::newRow(qPrintable(QStringLiteral("%1 mois").arg(n))) << n;
}

void TestFenetreGraphiques::axeDesDatesSansRepetition() {
    QFETCH(int, mois);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // One deposit a month, always on the 10th, a day that every month has, so addMonths() never
    // has to shift the date. With 240 months the series goes from January 2005 to December 2024.
    for (int k = 0; k < mois; ++k) f.transaction(QDate(2005, 1, 10).addMonths(k).toString(Qt::ISODate), kDepot, 10, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    // This test never saves an image, so the function that would choose a file name just returns
    // an empty string.
    frmGraphiques g(bd, boites, [](QWidget *, const QString &) { return QString(); });
    g.show();
    g.Actualiser();
    const QList<QAbstractAxis *> axes = g.graphique(frmGraphiques::OngletSolde)->axes(Qt::Horizontal);
    QCOMPARE(axes.size(), 1);
    auto *x = qobject_cast<QDateTimeAxis *>(axes.first());
    QVERIFY(x);
    // Les textes des graduations, comme l'axe les place : à intervalles égaux entre ses bornes.
    const qint64 debut = x->min().toMSecsSinceEpoch(), fin = x->max().toMSecsSinceEpoch();
    QStringList textes;
    // Tick i is placed at start + (end - start) * i / (count - 1), so the first falls on the
    // minimum and the last on the maximum. Multiplying before dividing keeps the whole
    // milliseconds. There must be at least two ticks, or the divisor would be zero.
    for (int i = 0; i < x->tickCount(); ++i)
        textes << QLocale().toString(QDateTime::fromMSecsSinceEpoch(debut + (fin - debut) * i / (x->tickCount() - 1)),
                                     x->format());
    // A set drops duplicates, so equal sizes mean that no two ticks carry the same text.
    QCOMPARE(QSet<QString>(textes.cbegin(), textes.cend()).size(), textes.size());
}

// « Enregistrer l'image… » propose les documents, puis le dernier dossier choisi.
void TestFenetreGraphiques::dossierDeLImage() {
    // Saving an image records its folder in the settings, and image() has already done so in this
    // run. Without this removal the first proposal would be that folder and not the documents.
    QSettings(FichierReglages(), QSettings::IniFormat).remove(QStringLiteral("dossiers"));
    Montage m;
    QStringList proposes;
    QTemporaryDir ailleurs;
    const QString choisi = QDir(ailleurs.path()).filePath(QStringLiteral("mon-solde.png"));
    // The lambda holds references to proposes and choisi, which are declared before the window and
    // so outlive it. It notes each proposed path and always answers with the same file.
    frmGraphiques g(m.bd, m.boites, [&](QWidget *, const QString &propose) {
        proposes << propose;
        return choisi;
    });
    g.show();
    g.Actualiser();
    g.pages[0].cmdImage->click();
    QVERIFY(QFileInfo::exists(choisi));
    // The second save goes to the file that now exists; what matters is the path proposed this
    // time.
    g.pages[0].cmdImage->click();
    QCOMPARE(proposes.size(), 2);
    QCOMPARE(proposes[0], QDir(DossierDocuments()).filePath(QStringLiteral("solde.png")));
    // Only the folder is remembered: the proposed name is still solde.png, although the user had
    // saved under mon-solde.png.
    QCOMPARE(proposes[1], QDir(ailleurs.path()).filePath(QStringLiteral("solde.png")));
}

// Generates main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestFenetreGraphiques)
#include "tst_fenetre_graphiques.moc"
