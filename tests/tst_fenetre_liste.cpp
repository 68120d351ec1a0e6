// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre de liste : années, filtre, double-clic vers le dialogue, fermeture.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmTransactions.h"
#include "modeleTransactions.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

using Surveillant = SurveillantDe<frmModifierTransaction>;

// Tests the transaction list window on a real file, from opening and filtering to the edit dialog
// and closing. Each test fills the file first and then calls ouvrir, because the years are read
// only at that moment. The window shares the connection with the test, which can look at the keys
// kept in tabIndexTransaction, the current transaction and the flag that says something was
// modified. On closing, that flag decides whether the connection is remade and the recalculation
// callback runs; recalculs counts those calls.
struct Montage {
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    int recalculs = 0;
    // Declared last so that it is destroyed first, while the connection, the message boxes and the
    // counter it refers to still exist.
    std::unique_ptr<frmTransactions> w;

    // Opens the connection, shows the window and then loads it. Data added after this call is not
    // in the list of years.
    void ouvrir() {
        QVERIFY(bd.OuvrirBase());
        w = std::make_unique<frmTransactions>(bd, boites, [this] { ++recalculs; });
        w->show();
        w->Form_Load();
        // The window is made active and waited for because the keyboard, focus and mouse checks
        // depend on it being really on screen.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Reads the displayed text from the model, so rows outside the visible part of the list are
    // included.
    QStringList colonne(int c) const {
        QStringList r;
        const auto *m = w->modele();
        for (int i = 0; i < m->rowCount(); ++i) r << m->data(m->index(i, c)).toString();
        return r;
    }
    QStringList details() const { return colonne(ModeleTransactions::ColDetails); }
    QStringList annees() const {
        QStringList r;
        for (int i = 0; i < w->cboAnnees->count(); ++i) r << w->cboAnnees->itemText(i);
        return r;
    }
};

// Deux comptes, deux années, et une transaction dont le compte n'existe pas.
void remplir(const FichierTest &f) {
    // The accounts are inserted with number 2 first, so their order in the file differs from the
    // order of their numbers.
    f.compte(2, QStringLiteral("Caisse"));
    f.compte(1, QStringLiteral("Banque"));
    // The six transactions get keys 1 to 6 in this order, and several tests name those keys.
    // Insert new lines at the end, or the expected keys will shift.
    f.transaction("2008-03-01", kDepot, 1000, 1, 0, "Salaire mars");
    f.transaction("2008-04-01", kRetrait, 700, 1, 0, "Loyer avril");
    f.transaction("2009-01-05", kRetrait, 800, 1, 0, "Loyer janvier");
    // Same date as the line before, to check which comes first when dates are equal: key 4 must
    // precede key 3.
    f.transaction("2009-01-05", kDepot, 12.5, 2, 0, "Remboursement");
    f.transaction("2009-02-10", kRetrait, 55.25, 2, 0, "Épicerie");
    // Account 99 does not exist. This is the latest date of 2009, so the row would be at the very
    // top if it were listed.
    f.transaction("2009-03-01", kDepot, 5, 99, 0, "Compte disparu");
}

// Clés de l'année dans l'ordre attendu, lues sur une connexion à part.
std::vector<int> clesAttendues(const FichierTest &f, const QString &annee) {
    // The expected order comes from a separate connection and its own query, so it does not rely
    // on the code under test. The query does not look at accounts, so it suits only files where
    // every transaction has an existing one.
    Base b(f.chemin());
    Instruction i(b, QStringLiteral("SELECT IndexTransaction FROM Transactions WHERE substr(DateTransaction, 1, 4) = ? "
                                    "ORDER BY DateTransaction DESC, IndexTransaction DESC"));
    // Parameters are numbered from 1, while the result columns read below are numbered from 0.
    i.bind(1, annee);
    std::vector<int> r;
    while (i.step()) r.push_back(static_cast<int>(i.entier(0)));
    return r;
}

}  // namespace

class TestFenetreListe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }
    // Runs before each test and each data row; amounts such as 55,25$ need the French decimal
    // comma. cleanup puts back the neutral locale afterwards.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void ouverture();
    void dispositionEtColonnes();
    void choixDAnnee_data();
    void choixDAnnee();
    void filtreSurEntree();
    void compteDuLibelle_data();
    void compteDuLibelle();
    void anneesChargeesALOuvertureSeulement();
    void fichierSansTransaction();
    void niEchapNiEntreeNeFerment();
    void ordreDeTabulation();
    void detailsSurUneLigne();
    void doubleClicOuvreLaLigne();
    void doubleClicAuDelaDe1001Lignes();
    void doubleClicSansLigne();
    void fermeture_data();
    void fermeture();
    void reconnexionManqueeGardeLaConnexion();
    void finDuProgrammeSansDechargement();
    void rouvertureDepuisLaFenetrePrincipale();
};

// Checks the first display without any action: newest year selected, empty filter, focus in the
// filter box, and no recalculation yet.
void TestFenetreListe::ouverture() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    frmTransactions &w = *m.w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Liste des transactions effectuées"));
    QCOMPARE(m.annees(), QStringList({"2009", "2008"}));
    QCOMPARE(w.cboAnnees->currentIndex(), 0);
    QCOMPARE(w.txtFiltre->text(), QString());
    // La plus récente d'abord ; à date égale, la plus grande clé ; l'orpheline ni listée ni comptée.
    QCOMPARE(m.details(), QStringList({"Épicerie", "Remboursement", "Loyer janvier"}));
    QCOMPARE(m.colonne(ModeleTransactions::ColDate), QStringList({"2009-02-10", "2009-01-05", "2009-01-05"}));
    QCOMPARE(m.colonne(ModeleTransactions::ColCompte), QStringList({"Caisse", "Caisse", "Banque"}));
    QCOMPARE(m.colonne(ModeleTransactions::ColType), QStringList({kRetrait, kDepot, kRetrait}));
    // Amounts carry no padding zeros: 12.5 gives 12,5$ and 800 gives 800$.
    QCOMPARE(m.colonne(ModeleTransactions::ColMontant), QStringList({"55,25$", "12,5$", "800$"}));
    QCOMPARE(w.lblNbTransactions->text(), QStringLiteral("3 transactions trouvées."));
    // The list keeps one key per row, in display order: row 0 is key 5, row 2 is key 3. A
    // double-click later uses this to go from a position to a transaction.
    QCOMPARE(m.bd.tabIndexTransaction, std::vector<int>({5, 4, 3}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtFiltre));
    QVERIFY(m.boites.boites.empty());
    QCOMPARE(m.recalculs, 0);
}

// Compares the layout with measurements written in twips, which the helper converts to pixels. The
// sizes are fixed, so the texts must also be checked to fit.
void TestFenetreListe::dispositionEtColonnes() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    frmTransactions &w = *m.w;
    QCOMPARE(w.size(), QSize(659, 268));
    // Equal minimum and maximum sizes mean that the user can't resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.parentWidget());  // sans propriétaire
    // Only the corner is compared, as the label's width may differ from the measurement. The next
    // check makes sure that it ends before the year selector.
    QCOMPARE(w.Label1->geometry().topLeft(), Twips(0, 120, 975, 255).topLeft());
    QVERIFY(w.Label1->geometry().right() < w.cboAnnees->x());
    QCOMPARE(w.cboAnnees->geometry(), Twips(1080, 120, 1215, 315));
    QCOMPARE(w.Label2->geometry(), Twips(2520, 120, 495, 255));
    QCOMPARE(w.txtFiltre->geometry(), Twips(3000, 120, 6855, 285));
    QCOMPARE(w.lstResultats->geometry().topLeft(), Twips(0, 480, 9900, 3015).topLeft());
    QCOMPARE(w.lstResultats->height(), Twips(0, 480, 9900, 3015).height());
    QCOMPARE(w.lblNbTransactions->geometry(), Twips(120, 3600, 4695, 255));
    QCOMPARE(w.cmdFermer->geometry(), Twips(8760, 3600, 1095, 375));
    QCOMPARE(w.cmdFermer->text(), QStringLiteral("Fermer"));
    // The button is neither default nor automatic, otherwise pressing Enter in the filter box
    // would also close the window.
    QVERIFY(!w.cmdFermer->isDefault() && !w.cmdFermer->autoDefault());

    const QStringList entetes{"Date", "Compte", "Type", "Montant", "Détails"};
    // Column widths, in the same unit and order as the headings above.
    const int largeurs[] = {1000, 1440, 700, 1200, 5300};
    QHeaderView *h = w.lstResultats->header();
    QVERIFY(!h->isHidden());
    QCOMPARE(h->count(), 5);
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(w.modele()->headerData(c, Qt::Horizontal).toString(), entetes[c]);
        QCOMPARE(h->sectionSize(c), Twips(0, 0, largeurs[c], 0).width());
        const auto alignement = w.modele()->data(w.modele()->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
        QVERIFY(alignement & Qt::AlignLeft);
    }
    // Les textes tiennent dans leurs contrôles.
    w.lblNbTransactions->setText(QStringLiteral("30000 transactions trouvées."));
    for (QLabel *l : {w.Label1, w.Label2, w.lblNbTransactions})
        QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
    QVERIFY(w.cmdFermer->fontMetrics().horizontalAdvance(w.cmdFermer->text()) < w.cmdFermer->width());
}

void TestFenetreListe::choixDAnnee_data() {
    QTest::addColumn<bool>("parLeClavier");
    QTest::newRow("par le code") << false;
    QTest::newRow("par l'utilisateur") << true;
}

void TestFenetreListe::choixDAnnee() {
    QFETCH(bool, parLeClavier);
    Montage m;
    remplir(m.f);
    m.ouvrir();
    if (parLeClavier) {
        m.w->cboAnnees->setFocus();
        // The selector starts at index 0, so one press of the down arrow moves from 2009 to 2008.
        // Both ways must refresh the list.
        QTest::keyClick(m.w->cboAnnees, Qt::Key_Down);
    } else {
        m.w->cboAnnees->setCurrentIndex(1);
    }
    QCOMPARE(m.w->cboAnnees->currentText(), QStringLiteral("2008"));
    QCOMPARE(m.details(), QStringList({"Loyer avril", "Salaire mars"}));
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("2 transactions trouvées."));
    QCOMPARE(m.bd.tabIndexTransaction, std::vector<int>({2, 1}));
}

// The filter applies only on Enter or when the year changes. The test types, clears and changes
// the year in turn to separate these cases.
void TestFenetreListe::filtreSurEntree() {
    Montage m;
    remplir(m.f);
    // Added before opening, in capitals, to show that the search ignores case.
    m.f.transaction("2009-06-01", kRetrait, 800, 1, 0, "LOYER juin");
    m.ouvrir();
    frmTransactions &w = *m.w;
    const QStringList tout = m.details();
    // Three rows of 2009 with an existing account, plus the one just added.
    QCOMPARE(tout.size(), 4);

    QTest::keyClicks(w.txtFiltre, QStringLiteral("loyer"));
    QCOMPARE(m.details(), tout);  // taper seul ne filtre pas
    QTest::keyClick(w.txtFiltre, Qt::Key_Return);
    QCOMPARE(m.details(), QStringList({"LOYER juin", "Loyer janvier"}));
    QCOMPARE(w.lblNbTransactions->text(), QStringLiteral("2 transactions trouvées."));

    // Le choix d'une année garde le filtre tapé.
    w.cboAnnees->setCurrentIndex(1);
    QCOMPARE(m.details(), QStringList({"Loyer avril"}));

    w.txtFiltre->clear();
    // Clearing the box changes nothing by itself: the old result stays until Enter is pressed.
    QCOMPARE(m.details(), QStringList({"Loyer avril"}));
    QTest::keyClick(w.txtFiltre, Qt::Key_Enter, Qt::KeypadModifier);  // l'Entrée du pavé numérique aussi
    QCOMPARE(m.details(), QStringList({"Loyer avril", "Salaire mars"}));
    QVERIFY(m.boites.boites.empty());
}

// The label keeps the same wording for every number, so "1 transactions" is the expected text.
void TestFenetreListe::compteDuLibelle_data() {
    QTest::addColumn<QString>("filtre");
    QTest::addColumn<QString>("libelle");
    QTest::newRow("aucune") << "restaurant" << "0 transactions trouvées.";
    QTest::newRow("une") << "Épicerie" << "1 transactions trouvées.";
    QTest::newRow("trois") << "" << "3 transactions trouvées.";
}

void TestFenetreListe::compteDuLibelle() {
    QFETCH(QString, filtre);
    QFETCH(QString, libelle);
    Montage m;
    remplir(m.f);
    m.ouvrir();
    m.w->txtFiltre->setText(filtre);
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Return);
    QCOMPARE(m.w->lblNbTransactions->text(), libelle);
    // The first word of the label is the number: "3 transactions trouvées." gives 3. The same
    // number must be found in the model and in the list of keys.
    QCOMPARE(m.w->modele()->rowCount(), libelle.section(u' ', 0, 0).toInt());
    QCOMPARE(m.bd.tabIndexTransaction.size(), std::size_t(libelle.section(u' ', 0, 0).toInt()));
}

// Changes the file behind an open window. The list of years stays as loaded, but choosing a year
// queries the file again.
void TestFenetreListe::anneesChargeesALOuvertureSeulement() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    // Pendant que la fenêtre est ouverte : 2008 se vide, 2010 apparaît.
    m.f.sql(QStringLiteral("DELETE FROM Transactions WHERE DateTransaction LIKE '2008%'"));
    m.f.transaction("2010-01-01", kDepot, 1, 1, 0, "Nouvel an");
    QCOMPARE(m.annees(), QStringList({"2009", "2008"}));
    m.w->cboAnnees->setCurrentIndex(1);
    // 2008 is still offered although its rows are gone, so the choice gives an empty list, a count
    // of 0 and no keys.
    QCOMPARE(m.w->modele()->rowCount(), 0);
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("0 transactions trouvées."));
    QVERIFY(m.bd.tabIndexTransaction.empty());
}

void TestFenetreListe::fichierSansTransaction() {
    Montage m;
    m.f.compte(1, QStringLiteral("Banque"));
    m.ouvrir();
    QCOMPARE(m.w->cboAnnees->count(), 0);
    QCOMPARE(m.w->modele()->rowCount(), 0);
    // With no year to query, the label stays empty; it does not announce 0 transactions, even
    // after Enter.
    QCOMPARE(m.w->lblNbTransactions->text(), QString());
    QTest::keyClicks(m.w->txtFiltre, QStringLiteral("loyer"));
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Return);  // sans année : rien
    QCOMPARE(m.w->lblNbTransactions->text(), QString());
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreListe::niEchapNiEntreeNeFerment() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Escape);
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Return);
    QTest::keyClick(m.w->lstResultats, Qt::Key_Escape);
    QVERIFY(m.w->isVisible());
    // With this flag set, closing would trigger a recalculation. The counter still at 0 at the end
    // confirms that Enter did not go through closing.
    m.bd.modificationsFaites = true;
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Return);  // n'appuie pas sur « Fermer »
    QVERIFY(m.w->isVisible());
    QCOMPARE(m.recalculs, 0);
}

void TestFenetreListe::ordreDeTabulation() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m.w->txtFiltre));
    // The order expected from the filter box onwards; the fourth Tab comes back to it, so the
    // circle is complete.
    const QList<QWidget *> ordre{m.w->lstResultats, m.w->cmdFermer, m.w->cboAnnees, m.w->txtFiltre};
    for (QWidget *suivant : ordre) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), suivant);
    }
}

void TestFenetreListe::detailsSurUneLigne() {
    Montage m;
    m.f.compte(1, QStringLiteral("Banque"));
    // Holds both kinds of line break. Each becomes a single arrow in the list, so \r\n must not
    // give two, while the tooltip keeps the original text.
    m.f.transaction("2009-01-02", kDepot, 1, 1, 0, "ligne 1\nligne 2\r\nligne 3");
    // Direct SQL is used to store NULL as details and amount. The row must still appear, with
    // empty details and a lone $ sign.
    m.f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                           "MontantTransaction, idCompte) VALUES ('2009-01-01', NULL, 'Dépôt', NULL, 1)"));
    m.ouvrir();
    const auto *mod = m.w->modele();
    QCOMPARE(m.details(), QStringList({"ligne 1 ↵ ligne 2 ↵ ligne 3", ""}));
    QCOMPARE(mod->data(mod->index(0, ModeleTransactions::ColDetails), Qt::ToolTipRole).toString(),
             QStringLiteral("ligne 1\nligne 2\r\nligne 3"));
    QCOMPARE(m.colonne(ModeleTransactions::ColMontant), QStringList({"1$", "$"}));
}

void TestFenetreListe::doubleClicOuvreLaLigne() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    QString dateChargee, detailsCharges;
    // The watcher is set up before the double-click because the dialog runs its own event loop:
    // the call does not return until the dialog is closed. What the lambda reads is checked
    // afterwards.
    Surveillant s([&](frmModifierTransaction &d) {
        dateChargee = d.txtDateTransaction->text();
        detailsCharges = d.txtDetailsTransaction->toPlainText();
        QCOMPARE(d.windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), &d);
    });
    doubleCliquer(m.w->lstResultats, 2);  // la troisième ligne
    QCOMPARE(s.ouvertures, 1);
    QCOMPARE(m.w->positionSelectionnee(), 3);
    // Row index 2 is position 3, and the third key of {5, 4, 3} also happens to be 3. The next
    // test uses rows where position and key differ.
    QCOMPARE(m.bd.indexTransactionCourante, 3);
    QCOMPARE(dateChargee, QStringLiteral("2009-01-05"));
    QCOMPARE(detailsCharges, QStringLiteral("Loyer janvier"));
    QVERIFY(!m.bd.modificationsFaites);  // Annuler
}

// Uses 1500 rows so that positions well beyond a thousand are opened, each checked against the
// keys read separately.
void TestFenetreListe::doubleClicAuDelaDe1001Lignes() {
    Montage m;
    m.f.compte(1, QStringLiteral("Banque"));
    {
        Base b(m.f.chemin());
        // The 1500 inserts are grouped in one transaction and become visible together at valider;
        // without that call the window would find no rows.
        TransactionBD t(b);
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                        "TypeTransaction, MontantTransaction, idCompte) VALUES (?, ?, 'Dépôt', ?, 1)"));
        // Dates mêlées et répétées, pour que l'ordre ne suive pas les clés.
        for (int n = 0; n < 1500; ++n) {
            // The same prepared statement is used again for each row, so it must be reset before
            // new values are bound.
            i.reinitialiser();
            // 37 and 365 share no divisor, so the dates go through the whole year before
            // repeating. For n = 10, 370 % 365 = 5 gives 6 January; n = 0 and n = 365 fall on the
            // same day.
            i.bind(1, QDate(2009, 1, 1).addDays((n * 37) % 365).toString(Qt::ISODate));
            i.bind(2, QStringLiteral("n° %1").arg(n));
            i.bind(3, n + 0.5);
            i.executer();
        }
        t.valider();
    }
    m.ouvrir();
    const std::vector<int> attendues = clesAttendues(m.f, "2009");
    QCOMPARE(m.w->modele()->rowCount(), 1500);
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("1500 transactions trouvées."));
    QCOMPARE(m.bd.tabIndexTransaction, attendues);
    for (int r : {1002, 1400, 1500}) {
        QString details;
        Surveillant s([&](frmModifierTransaction &d) { details = d.txtDetailsTransaction->toPlainText(); });
        // r is a position counted from 1, while rows are counted from 0.
        doubleCliquer(m.w->lstResultats, r - 1);
        QCOMPARE(s.ouvertures, 1);
        QCOMPARE(m.w->positionSelectionnee(), r);
        QCOMPARE(m.bd.indexTransactionCourante, attendues[static_cast<std::size_t>(r - 1)]);
        // Keys start at 1 and n at 0, so key k has the details "n° k-1". This ties the opened
        // dialog to the right row and not just to the right number.
        QCOMPARE(details, QStringLiteral("n° %1").arg(attendues[static_cast<std::size_t>(r - 1)] - 1));
    }
}

void TestFenetreListe::doubleClicSansLigne() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    // A value that no transaction can have; if it is still there at the end, none of the attempts
    // changed the current transaction.
    m.bd.indexTransactionCourante = -7;
    {
        // Des lignes, mais aucune choisie.
        Surveillant s;
        // Calls the handler directly, to cover the case where rows exist but none is selected.
        m.w->lstResultats_DblClick();
        QCOMPARE(s.ouvertures, 0);
        // Un double-clic sous la dernière ligne.
        const QPoint dessous(10, m.w->lstResultats->viewport()->height() - 5);
        QTest::mouseClick(m.w->lstResultats->viewport(), Qt::LeftButton, {}, dessous);
        QTest::mouseDClick(m.w->lstResultats->viewport(), Qt::LeftButton, {}, dessous);
        // Le dialogue s'ouvrirait pendant le double-clic (exec) : rien d'attendu ne reste en file.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(s.ouvertures, 0);
    }
    // Liste vide.
    m.w->txtFiltre->setText(QStringLiteral("restaurant"));
    // The filter matches nothing, so the same gestures are repeated on a list that is really
    // empty.
    QTest::keyClick(m.w->txtFiltre, Qt::Key_Return);
    QCOMPARE(m.w->modele()->rowCount(), 0);
    Surveillant s;
    QTest::mouseClick(m.w->lstResultats->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(m.w->lstResultats->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    m.w->lstResultats_DblClick();
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(s.ouvertures, 0);
    QCOMPARE(m.bd.indexTransactionCourante, -7);
}

void TestFenetreListe::fermeture_data() {
    QTest::addColumn<bool>("modifications");
    QTest::addColumn<bool>("parFermer");
    QTest::newRow("sans modification, Fermer") << false << true;
    QTest::newRow("sans modification, case de fermeture") << false << false;
    QTest::newRow("après modification, Fermer") << true << true;
    QTest::newRow("après modification, case de fermeture") << true << false;
}

// Crosses two ways of closing with the presence or absence of modifications. Both ways must have
// the same effect.
void TestFenetreListe::fermeture() {
    QFETCH(bool, modifications);
    QFETCH(bool, parFermer);
    Montage m;
    remplir(m.f);
    m.ouvrir();
    m.bd.modificationsFaites = modifications;
    // Only the address is kept, to tell afterwards whether the connection is the same object. It
    // is never dereferenced.
    const Base *avant = m.bd.cnBD.get();
    if (parFermer) QTest::mouseClick(m.w->cmdFermer, Qt::LeftButton);
    else m.w->close();
    QVERIFY(!m.w->isVisible());
    QCOMPARE(m.recalculs, modifications ? 1 : 0);
    // Après modification, la connexion est refaite (un nouvel objet) ; sinon elle reste.
    QVERIFY(m.bd.estConnecte());
    QCOMPARE(m.bd.cnBD.get() != avant, modifications);
    QVERIFY(m.boites.boites.empty());
    QVERIFY(m.bd.modificationsFaites == modifications);  // jamais remis à faux
}

// If the file can't be reopened after a modification, the window still closes, one warning is
// shown and the former connection stays in use.
void TestFenetreListe::reconnexionManqueeGardeLaConnexion() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    m.bd.modificationsFaites = true;
    const Base *avant = m.bd.cnBD.get();
    // Renamed while the old connection is open: the path no longer leads to a file, so the attempt
    // to reconnect must fail.
    QVERIFY(QFile::rename(m.f.chemin(), m.f.chemin() + QStringLiteral(".ailleurs")));
    QTest::mouseClick(m.w->cmdFermer, Qt::LeftButton);
    QVERIFY(!m.w->isVisible());
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Avertissement);
    QVERIFY2(m.boites.dernierTexte().contains(QStringLiteral("n'existe pas")), qPrintable(m.boites.dernierTexte()));
    QCOMPARE(m.bd.cnBD.get(), avant);
    QCOMPARE(m.recalculs, 1);  // le résumé est recalculé sur la connexion gardée
    // A real reading, since an unchanged pointer alone would not prove that the connection still
    // works. The three rows are those of 2009 without the absent account.
    QCOMPARE(m.bd.LireTransactions(2009, QString()).size(), std::size_t(3));
}

void TestFenetreListe::finDuProgrammeSansDechargement() {
    Montage m;
    remplir(m.f);
    m.ouvrir();
    m.bd.modificationsFaites = true;
    const Base *avant = m.bd.cnBD.get();
    // The flag is set, so an ordinary close would reconnect and recalculate. This way of closing
    // must do neither.
    m.w->fermerSansDecharger();
    QVERIFY(!m.w->isVisible());
    QCOMPARE(m.recalculs, 0);
    QCOMPARE(m.bd.cnBD.get(), avant);
}

// Uses the main window, which creates the list itself, to compare calling it up while it is open
// with opening it again after closing.
void TestFenetreListe::rouvertureDepuisLaFenetrePrincipale() {
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    principale.mnuListerTransactions_Click();
    frmTransactions *liste = principale.fenetreListe();
    QVERIFY(liste && liste->isVisible());
    QCOMPARE(liste->cboAnnees->count(), 2);
    // The text is set without Enter and the year is moved to 2008: two choices that a reload would
    // wipe out.
    liste->txtFiltre->setText(QStringLiteral("loyer"));
    liste->cboAnnees->setCurrentIndex(1);
    f.transaction("2010-01-01", kDepot, 1, 1, 0, "Nouvel an");

    // Déjà ouverte : elle est seulement ramenée devant, sans recharger.
    principale.mnuListerTransactions_Click();
    QCOMPARE(principale.fenetreListe(), liste);
    // 2010 is already in the file but not in the list, which shows that nothing was read again.
    QCOMPARE(liste->cboAnnees->count(), 2);
    QCOMPARE(liste->cboAnnees->currentText(), QStringLiteral("2008"));
    QCOMPARE(liste->txtFiltre->text(), QStringLiteral("loyer"));

    // Fermée puis rouverte : les années à jour, la plus récente, filtre vide.
    liste->close();
    principale.mnuListerTransactions_Click();
    // The pointer is asked for again, as the window may have been replaced when it was reopened.
    liste = principale.fenetreListe();
    QVERIFY(liste->isVisible());
    QCOMPARE(liste->cboAnnees->itemText(0), QStringLiteral("2010"));
    QCOMPARE(liste->cboAnnees->count(), 3);
    QCOMPARE(liste->txtFiltre->text(), QString());
    // 2010 is now selected and holds a single transaction.
    QCOMPARE(liste->lblNbTransactions->text(), QStringLiteral("1 transactions trouvées."));
    QVERIFY(boites.boites.empty());
    principale.close();
}

// Creates the QApplication that the windows need and runs the slots of the class in order.
QTEST_MAIN(TestFenetreListe)
#include "tst_fenetre_liste.moc"
