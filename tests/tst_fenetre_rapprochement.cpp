// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Rapprocher un compte » et la question du dialogue de modification sur une
// transaction rapprochée, conduites comme par un utilisateur (frappe, clics, Espace).
#include "aide_tests.h"
#include "boites_notees.h"
#include "comptes.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmRapprochement.h"
#include "vfs_fautes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Chèques (1) : quatre transactions de janvier, une de février. Épargne (2) : une.
void remplir(const FichierTest &f) {
    // The accounts come first because the transactions below name them by number, 1 and 2. The
    // tests also rely on insertion order: the rows get IndexTransaction 1 to 6, so 1 is the pay, 4
    // the groceries and 5 the February rent. Adding a row in the middle shifts those keys.
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    // The January lines add up to a round figure that many tests type as the statement balance:
    // 1234.56 - 0.10 - 0.20 - 34.26 = 1200.00. As binary doubles 0.10 and 0.20 do not add up to
    // exactly 0.30, so an exact zero gap depends on the sum not being done naively in floating
    // point.
    f.transaction(QStringLiteral("2024-01-03"), kDepot, 1234.56, 1, 0, QStringLiteral("Paie"));
    f.transaction(QStringLiteral("2024-01-10"), kRetrait, 0.10, 1, 0, QStringLiteral("Frais"));
    f.transaction(QStringLiteral("2024-01-12"), kRetrait, 0.20, 1, 0, QStringLiteral("Frais"));
    f.transaction(QStringLiteral("2024-01-20"), kRetrait, 34.26, 1, 0, QStringLiteral("Épicerie"));
    f.transaction(QStringLiteral("2024-02-02"), kRetrait, 50, 1, 0, QStringLiteral("Loyer"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 10, 2, 0, QStringLiteral("Intérêts"));
}

// Chèques rapproché au 2024-01-31 avec sa seule paie (1234,56 $).
void rapprocherLaPaie(ModBD &bd) {
    // Works on the data directly, with no window: read the ticks of account 1, set the statement
    // date, tick row 0 (the oldest line, the pay), then finish. The balance is passed in
    // ten-thousandths of a dollar: 1234.56 x 10000 = 12345600.
    Pointage p(LirePointage(bd.base(), 1));
    p.fixerDate(QStringLiteral("2024-01-31"));
    p.pointer(0, true);
    TerminerRapprochement(bd.base(), 1, QStringLiteral("2024-01-31"), 12345600, 0, p.lignes(), p.nbListees());
}

int nb(const FichierTest &f, const QString &sql) {
    // Opens its own connection on the file instead of borrowing the one the window uses, so a test
    // sees what really reached the file and not what a window holds in memory.
    Base b(f.chemin());
    try {
        // Only the first column of the first row is read, so the query must yield one number. The
        // callers tell two results apart: -1 when the query fails, which they take as a table
        // never created, and 0 when the table exists but holds no matching row.
        Instruction i(b, sql);
        i.step();
        return static_cast<int>(i.entier(0));
    } catch (const ErreurBD &) {
        return -1;  // table absente
    }
}

// La fenêtre sur un fichier, montrée comme par le menu (sans exec, pour que le test la conduise).
struct Fenetre {
    // Each early return leaves pret at false, and w may then still be null, so a test must check
    // pret before it touches the window. The callback captures this, so the structure has to stay
    // where it was built.
    explicit Fenetre(const FichierTest &f, int idCompte = 1) : bd(f.chemin()) {
        if (!bd.OuvrirBase()) return;
        w = std::make_unique<frmRapprochement>(bd, boites, idCompte, [this] { ++ecritures; });
        if (!w->Form_Load()) return;
        w->show();
        QApplication::setActiveWindow(w.get());
        pret = QTest::qWaitForWindowExposed(w.get());
    }
    // Remplace le texte d'un champ, frappé au clavier.
    void taper(QLineEdit *e, const QString &texte) {
        // Selecting all and pressing Backspace empties the field even when texte is empty;
        // keyClicks would then type nothing and the old text would stay.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, texte);
    }
    // Coche ou décoche la ligne r par la touche Espace, comme au clavier.
    void espace(int r) {
        // Space toggles: a second call on the same row unticks it. The view needs the focus and a
        // current row first, since the key acts on the current index.
        auto *v = w->lstTransactions;
        v->setFocus();
        v->setCurrentIndex(v->model()->index(r, 0));
        QTest::keyClick(v, Qt::Key_Space);
    }
    // Coche par un clic sur la case de la ligne r.
    void cliquerCase(int r) {
        // Scrolling comes before measuring, because a row outside the visible part would give a
        // rectangle the click cannot reach. visualRect answers in viewport coordinates, which is
        // why the click goes to the viewport and not to the view itself.
        auto *v = w->lstTransactions;
        const QModelIndex i = v->model()->index(r, ModelePointage::ColPointee);
        v->scrollTo(i);
        const QRect rect = v->visualRect(i);
        // La case est au début de la cellule.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
    }
    bool pointee(int r) const {
        // The state is read from the model, so it is right whatever the view has repainted. A
        // partly checked state would count as not ticked.
        return w->modele()->index(r, ModelePointage::ColPointee).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    QString colonne(int r, int c) const { return w->modele()->index(r, c).data().toString(); }
    // The order matters to every comparison: starting balance, total ticked, balance ticked, gap.
    // The third is the sum of the first two, and the gap is the statement balance minus the third.
    // With a start of 1200, nothing ticked and a statement of 1150, the gap is 1150 - 1200 = -50.
    QStringList chiffres() const {
        return {w->lblSoldeDepart->text(), w->lblPointe->text(), w->lblSoldePointe->text(), w->lblEcart->text()};
    }

    // Members are destroyed in reverse order, so w goes away before the boites and bd it was built
    // from. Moving w above them would reverse that.
    ModBD bd;
    BoitesNotees boites;
    std::unique_ptr<frmRapprochement> w;
    // Raised by the callback given to the window. The tests expect 1 after a successful write and
    // 0 after a cancel, a failed write or a "later" with nothing changed.
    int ecritures = 0;
    bool pret = false;
};

// Agit sur la boîte de message modale dès qu'elle paraît (vraies boîtes).
void pendantLaBoite(std::function<void(QMessageBox &)> action) {
    // Must be called before the click that opens the box: exec() runs its own event loop and does
    // not return until the box closes, so only a timer already running can act inside it. It looks
    // every 5 ms until a visible QMessageBox is the active modal widget.
    auto *minuteur = new QTimer;
    minuteur->setInterval(5);
    QObject::connect(minuteur, &QTimer::timeout, [minuteur, action] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b || !b->isVisible()) return;
        // The timer stops before the action because the waits below process events, and a further
        // tick would otherwise run the action a second time on the same box. deleteLater is used
        // since the code is still running inside the timer's own signal.
        minuteur->stop();
        minuteur->deleteLater();
        QApplication::setActiveWindow(b);
        // Sans fenêtre active, l'action se fait quand même : le test dira ce qui manque.
        (void)QTest::qWaitForWindowActive(b);
        action(*b);
        (void)QTest::qWaitFor([b] { return !b->isVisible(); }, 2000);
        // If the action did not close the box within two seconds, reject() ends its exec(), so the
        // test goes on to its checks and fails there instead of hanging.
        if (b->isVisible()) b->reject();  // jamais de test bloqué
    });
    minuteur->start();
}

}  // namespace

// Qt Test runs initTestCase once, then init before each test function and each data row. A slot
// ending in _data fills the table that the slot of the same name reads with QFETCH. Each test
// builds its own FichierTest, so no test depends on the rows another has written.
class TestFenetreRapprochement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppliquerApparence();
        // Put in place once, before any test opens a database; ecritureManquee later arms a
        // failure and disarms it.
        fautes::Installer();
    }
    // The expected texts are compared character by character, with a decimal comma, U+202F between
    // thousands and U+00A0 before the dollar sign. Setting the default locale here keeps the
    // machine's own settings out of the comparison.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void ouverture();
    void cochesEtChiffres();
    void terminerExactementAZero_data();
    void terminerExactementAZero();
    void terminerPuisProchainReleve();
    void plusTardPuisRouvrir();
    void annulerNeGardeRien();
    void changerDeCompte();
    void defaireLeDernier();
    void enteteApresUnChangement_data();
    void enteteApresUnChangement();
    void ecritureManquee();
    void menuDeLaFenetrePrincipale();
    void questionDuDialogue_data();
    void questionDuDialogue();
    void questionDuDialogueEchap();
    void dialogueAvecUneTableEtrangere();
    void questionAvantDeplacement_data();
    void questionAvantDeplacement();
};

void TestFenetreRapprochement::ouverture() {
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    QCOMPARE(e.w->windowTitle(), QStringLiteral("Rapprocher un compte"));
    QCOMPARE(e.w->windowModality(), Qt::ApplicationModal);
    QCOMPARE(e.w->cboCompte->currentText(), QStringLiteral("Chèques"));
    QCOMPARE(e.w->cboCompte->count(), 2);
    // The date starts at today, so a freshly opened window already lists all the unreconciled
    // lines of this data set. Tests that tick row 0 without typing a date rely on this.
    QCOMPARE(e.w->txtDateReleve->text(), DateDuJour());
    QVERIFY(e.w->txtSoldeReleve->text().isEmpty());
    QCOMPARE(e.w->lblDernierRapprochement->text(),
             QStringLiteral("Aucun rapprochement de ce compte jusqu'ici : le solde de départ est 0,00\u00a0$."));
    // With no reconciliation yet there is nothing to compare and nothing to undo, and with no
    // statement balance there is no gap, so both buttons start disabled.
    QVERIFY(e.w->lblChangement->text().isEmpty());
    QVERIFY(!e.w->cmdDefaire->isEnabled());
    QVERIFY(!e.w->cmdTerminer->isEnabled());

    // Jusqu'au 31 janvier : les quatre de janvier, du plus ancien au plus récent, montants signés.
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    // The rent of 2024-02-02 falls after the statement date and drops out, leaving four of the
    // five lines.
    QCOMPARE(e.w->modele()->rowCount(), 4);
    QCOMPARE(e.colonne(0, ModelePointage::ColDate), QStringLiteral("2024-01-03"));
    QCOMPARE(e.colonne(0, ModelePointage::ColDetails), QStringLiteral("Paie"));
    QCOMPARE(e.colonne(0, ModelePointage::ColType), kDepot);
    QCOMPARE(e.colonne(0, ModelePointage::ColMontant), QStringLiteral("1\u202f234,56\u00a0$"));
    QCOMPARE(e.colonne(3, ModelePointage::ColMontant), QStringLiteral("-34,26\u00a0$"));
    QCOMPARE(e.w->lblNbTransactions->text(),
             QStringLiteral("4 transactions jusqu'au 2024-01-31, dont 0 pointée. Tapez le solde du relevé."));
    // Une date incomplète garde la liste de la dernière date valide, et « Terminer » reste éteint.
    QTest::keyClick(e.w->txtDateReleve, Qt::Key_Backspace);
    // The field now reads "2024-01-3". The list must not empty or jump while the user is still
    // typing a date.
    QCOMPARE(e.w->modele()->rowCount(), 4);
    QCOMPARE(e.w->lblNbTransactions->text(), QStringLiteral("La date du relevé n'est pas valide (AAAA-MM-JJ)."));
    // Épargne, proposée d'abord quand c'est le compte de la fenêtre principale.
    Fenetre epargne(f, 2);
    QVERIFY(epargne.pret);
    QCOMPARE(epargne.w->cboCompte->currentText(), QStringLiteral("Épargne"));
    // Only the interest belongs to account 2, which shows that the list is filtered by account and
    // not by date alone.
    QCOMPARE(epargne.w->modele()->rowCount(), 1);
}

void TestFenetreRapprochement::cochesEtChiffres() {
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    e.taper(e.w->txtSoldeReleve, QStringLiteral("1200"));
    // Nothing is ticked, so the whole statement balance is still to be explained: 1200.00 - 0.00.
    QCOMPARE(e.chiffres(), (QStringList{"0,00\u00a0$", "0,00\u00a0$", "0,00\u00a0$", "1\u202f200,00\u00a0$"}));
    e.espace(0);
    QVERIFY(e.pointee(0));
    // The pay alone overshoots the statement: 1200.00 - 1234.56 = -34.56. A negative gap means
    // more is ticked than the statement shows.
    QCOMPARE(e.chiffres(), (QStringList{"0,00\u00a0$", "1\u202f234,56\u00a0$", "1\u202f234,56\u00a0$", "-34,56\u00a0$"}));
    // One line is ticked with the mouse and the next with the keyboard, so both paths feed the
    // same totals: 1234.56 - 0.10 - 0.20 = 1234.26.
    e.cliquerCase(1);
    QVERIFY(e.pointee(1));
    e.espace(2);
    QCOMPARE(e.chiffres(), (QStringList{"0,00\u00a0$", "1\u202f234,26\u00a0$", "1\u202f234,26\u00a0$", "-34,26\u00a0$"}));
    e.espace(3);
    QCOMPARE(e.chiffres(), (QStringList{"0,00\u00a0$", "1\u202f200,00\u00a0$", "1\u202f200,00\u00a0$", "0,00\u00a0$"}));
    QVERIFY(e.w->cmdTerminer->isEnabled());
    QCOMPARE(e.w->lblNbTransactions->text(), QStringLiteral("4 transactions jusqu'au 2024-01-31, dont 4 pointées."));
    // Décocher la paie : le dépôt s'en va.
    e.espace(0);
    // Only the withdrawals remain ticked: -0.10 - 0.20 - 34.26 = -34.56. Subtracting a negative
    // total widens the gap: 1200.00 + 34.56 = 1234.56.
    QCOMPARE(e.chiffres(), (QStringList{"0,00\u00a0$", "-34,56\u00a0$", "-34,56\u00a0$", "1\u202f234,56\u00a0$"}));
    QVERIFY(!e.w->cmdTerminer->isEnabled());
    // Rien n'est écrit tant qu'on ne termine pas.
    QCOMPARE(e.ecritures, 0);
    // -1 and not 0: ticking must not even create the table, so opening the window and playing with
    // the ticks leaves the file without it.
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage")), -1);
}

// « Terminer » s'allume à 0,00 exactement, et à rien d'autre.
void TestFenetreRapprochement::terminerExactementAZero_data() {
    QTest::addColumn<QString>("solde");
    QTest::addColumn<bool>("permis");
    QTest::addColumn<QString>("ecart");  // ce que dit l'écart
    // All rows share the same ticked total of 1200.00, so the typed text alone decides. A comma
    // and a point are both accepted as decimal mark.
    QTest::newRow("0,00 exactement") << "1200" << true << "0,00\u00a0$";
    QTest::newRow("avec un point") << "1200.00" << true << "0,00\u00a0$";
    QTest::newRow("un cent de trop") << "1200,01" << false << "0,01\u00a0$";
    QTest::newRow("un cent de moins") << "1199.99" << false << "-0,01\u00a0$";
    // Écrit au centime, l'écart serait « 0,00 $ » et « Terminer » resterait éteint sans raison dite.
    QTest::newRow("un dix-millième") << "1200,0001" << false << "moins de 0,01\u00a0$";
    // A text that cannot be read as an amount leaves the gap blank, as does an empty field;
    // showing a number there would suggest that a balance had been understood.
    QTest::newRow("illisible") << "12 00" << false << "";
    QTest::newRow("vide") << "" << false << "";
}

void TestFenetreRapprochement::terminerExactementAZero() {
    QFETCH(QString, solde);
    QFETCH(bool, permis);
    QFETCH(QString, ecart);
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    // The four lines are ticked before the balance is typed, so the button's state has to follow
    // the text field and not only the ticks.
    for (int r = 0; r < 4; ++r) e.espace(r);
    e.taper(e.w->txtSoldeReleve, solde);
    QCOMPARE(e.w->cmdTerminer->isEnabled(), permis);
    QCOMPARE(e.w->lblEcart->text(), ecart);
    QTest::mouseClick(e.w->cmdTerminer, Qt::LeftButton);  // éteint : rien
    // In the refused cases the expected value is -1, not 0: the click on the disabled button must
    // not create the table, let alone add a row.
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_rapprochement")), permis ? 1 : -1);
}

void TestFenetreRapprochement::terminerPuisProchainReleve() {
    FichierTest f;
    remplir(f);
    {
        // The inner block destroys the first window and its connection before the second one
        // opens, so what the second shows can only come from the file.
        Fenetre e(f);
        QVERIFY(e.pret);
        e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
        e.taper(e.w->txtSoldeReleve, QStringLiteral("1200,00"));
        for (int r = 0; r < 4; ++r) e.espace(r);
        QTest::mouseClick(e.w->cmdTerminer, Qt::LeftButton);
        // Success closes the window, calls the callback once and shows exactly one message, an
        // information and not a question.
        QVERIFY(!e.w->isVisible());
        QCOMPARE(e.ecritures, 1);
        QCOMPARE(e.boites.boites.size(), std::size_t(1));
        QCOMPARE(e.boites.boites[0].titre, QStringLiteral("Information"));
        QCOMPARE(e.boites.boites[0].texte, QStringLiteral("Le compte « Chèques » est rapproché au 2024-01-31 : solde 1\u202f200,00\u00a0$."));
    }
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage WHERE idRapprochement IS NOT NULL")), 4);
    // Le relevé suivant part du solde du premier ; seul le loyer de février reste à pointer.
    Fenetre e(f);
    QVERIFY(e.pret);
    QCOMPARE(e.w->lblDernierRapprochement->text(), QStringLiteral("Dernier rapprochement : le 2024-01-31, solde 1\u202f200,00\u00a0$."));
    QVERIFY(e.w->lblChangement->text().isEmpty());
    QVERIFY(e.w->cmdDefaire->isEnabled());
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-02-29"));
    // The four January lines now belong to a reconciliation and are no longer offered, even though
    // their dates are before the new statement date.
    QCOMPARE(e.w->modele()->rowCount(), 1);
    e.taper(e.w->txtSoldeReleve, QStringLiteral("1150"));
    // The new start is the balance of the previous statement, 1200.00, so before any tick the gap
    // is 1150.00 - 1200.00 = -50.00, exactly the rent.
    QCOMPARE(e.chiffres(), (QStringList{"1\u202f200,00\u00a0$", "0,00\u00a0$", "1\u202f200,00\u00a0$", "-50,00\u00a0$"}));
    e.espace(0);
    QCOMPARE(e.chiffres(), (QStringList{"1\u202f200,00\u00a0$", "-50,00\u00a0$", "1\u202f150,00\u00a0$", "0,00\u00a0$"}));
    QVERIFY(e.w->cmdTerminer->isEnabled());
}

void TestFenetreRapprochement::plusTardPuisRouvrir() {
    FichierTest f;
    remplir(f);
    {
        Fenetre e(f);
        QVERIFY(e.pret);
        e.taper(e.w->txtDateReleve, QStringLiteral("2024-02-29"));
        // With the date at the end of February five lines are listed: row 1 is the 0.10 fee and
        // row 4 the rent.
        e.espace(1);
        e.espace(4);  // février : gardée pour un relevé plus tard
        QTest::mouseClick(e.w->cmdPlusTard, Qt::LeftButton);
        QVERIFY(!e.w->isVisible());
        // Putting the work off does write the ticks, hence one call of the callback, but it asks
        // and announces nothing.
        QCOMPARE(e.ecritures, 1);
        QVERIFY(e.boites.boites.empty());
    }
    Fenetre e(f);
    QVERIFY(e.pret);
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    // The saved ticks come back on the right lines in a new window, and the neighbouring lines
    // stay unticked.
    QVERIFY(!e.pointee(0) && e.pointee(1) && !e.pointee(2) && !e.pointee(3));
    QCOMPARE(e.w->lblPointe->text(), QStringLiteral("-0,10\u00a0$"));  // février ne compte pas au 31 janvier
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-02-29"));
    QVERIFY(e.pointee(4));
    // Moving the date forward brings the rent back with its tick still on: -0.10 - 50.00 = -50.10.
    QCOMPARE(e.w->lblPointe->text(), QStringLiteral("-50,10\u00a0$"));
    // Plus tard sans rien changer n'écrit rien.
    QTest::mouseClick(e.w->cmdPlusTard, Qt::LeftButton);
    // This window has its own counter, so 0 speaks of this second visit alone: changing the date
    // is not a change to save.
    QCOMPARE(e.ecritures, 0);
}

void TestFenetreRapprochement::annulerNeGardeRien() {
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    // A single tick is enough to make the window ask before it closes.
    e.espace(0);
    // « Non » à la question : la fenêtre reste, coches comprises.
    e.boites.reponseOui = false;
    QTest::mouseClick(e.w->cmdAnnuler, Qt::LeftButton);
    QVERIFY(e.w->isVisible());
    QVERIFY(e.pointee(0));
    QCOMPARE(e.boites.dernierTexte(), QStringLiteral("Abandonner les coches faites depuis l'ouverture de la fenêtre ?"));
    // Échap pose la même question.
    QTest::keyClick(e.w->txtDateReleve, Qt::Key_Escape);
    QVERIFY(e.w->isVisible());
    // The count rises from one to two, which proves that Escape went through the question and did
    // not close the window directly.
    QCOMPARE(e.boites.boites.size(), std::size_t(2));
    e.boites.reponseOui = true;
    QTest::mouseClick(e.w->cmdAnnuler, Qt::LeftButton);
    QVERIFY(!e.w->isVisible());
    QCOMPARE(e.ecritures, 0);
    // The tick made and then abandoned left no trace, not even an empty table.
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage")), -1);
    // Sans coche changée, Annuler ferme sans rien demander.
    Fenetre g(f);
    QVERIFY(g.pret);
    QTest::mouseClick(g.w->cmdAnnuler, Qt::LeftButton);
    QVERIFY(!g.w->isVisible());
    // The question depends on ticks changed since opening, so an untouched window has nothing to
    // lose and closes at once.
    QVERIFY(g.boites.boites.empty());
}

void TestFenetreRapprochement::changerDeCompte() {
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    e.espace(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // helper emits it by hand so that the window reacts as it would to a real choice.
    const auto choisir = [&](int position) {
        e.w->cboCompte->setCurrentIndex(position);
        emit e.w->cboCompte->activated(position);
    };
    e.boites.reponseOui = false;
    choisir(1);
    QCOMPARE(e.boites.dernierTexte(),
             QStringLiteral("Les coches faites sur le compte « Chèques » n'ont pas été gardées. Les abandonner ?"));
    // The combo box had already moved to the other account when the question came up. After "No"
    // it must return to the account whose lines are still shown, or the name and the list would
    // disagree.
    QCOMPARE(e.w->cboCompte->currentText(), QStringLiteral("Chèques"));
    QVERIFY(e.pointee(0));
    e.boites.reponseOui = true;
    choisir(1);
    QCOMPARE(e.w->cboCompte->currentText(), QStringLiteral("Épargne"));
    QCOMPARE(e.w->modele()->rowCount(), 1);
    QCOMPARE(e.colonne(0, ModelePointage::ColDetails), QStringLiteral("Intérêts"));
    QCOMPARE(e.boites.boites.size(), std::size_t(2));
    // Sans coche, on change de compte sans question.
    choisir(0);
    // Still two, the earlier "No" and "Yes". The accepted change dropped the tick, so going back
    // finds nothing to ask about, and the line below confirms that the tick is gone.
    QCOMPARE(e.boites.boites.size(), std::size_t(2));
    QVERIFY(!e.pointee(0));
}

void TestFenetreRapprochement::defaireLeDernier() {
    FichierTest f;
    remplir(f);
    {
        // The reconciliation is made on a separate connection, closed at the end of the block, so
        // the window meets it as work already in the file.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        Pointage p(LirePointage(bd.base(), 1));
        p.fixerDate(QStringLiteral("2024-01-31"));
        p.pointer(0, true);
        TerminerRapprochement(bd.base(), 1, QStringLiteral("2024-01-31"), 12345600, 0, p.lignes(), p.nbListees());
    }
    Fenetre e(f);
    QVERIFY(e.pret);
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    // The pay is reconciled and hidden, so row 0 is now the 0.10 fee, which is the line ticked
    // next.
    QCOMPARE(e.w->modele()->rowCount(), 3);
    e.espace(0);  // une coche de cette séance, qui doit survivre
    e.boites.reponseOui = false;
    QTest::mouseClick(e.w->cmdDefaire, Qt::LeftButton);
    QCOMPARE(e.boites.dernierTexte(),
             QStringLiteral("Défaire le rapprochement du 2024-01-31 (solde 1\u202f234,56\u00a0$) ? Ses transactions restent pointées."));
    QCOMPARE(e.w->modele()->rowCount(), 3);
    e.boites.reponseOui = true;
    QTest::mouseClick(e.w->cmdDefaire, Qt::LeftButton);
    // One write for two clicks: the click answered "No" counts for nothing.
    QCOMPARE(e.ecritures, 1);
    // The pay returns to the top of the list and pushes the fee from row 0 to row 1. Both must be
    // ticked, so the session's tick follows its transaction and not its row number.
    QCOMPARE(e.w->modele()->rowCount(), 4);
    QVERIFY(e.pointee(0) && e.pointee(1));  // la paie, toujours pointée ; la coche de la séance, gardée
    QCOMPARE(e.w->lblDernierRapprochement->text(),
             QStringLiteral("Aucun rapprochement de ce compte jusqu'ici : le solde de départ est 0,00\u00a0$."));
    QVERIFY(!e.w->cmdDefaire->isEnabled());
    // 1234.56 - 0.10 = 1234.46. Only the first two figures are compared because no statement
    // balance was typed in this test.
    QCOMPARE(e.chiffres().mid(0, 2), (QStringList{"0,00\u00a0$", "1\u202f234,46\u00a0$"}));
    // 0 and not -1: undoing removes the reconciliation's row but keeps the table.
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_rapprochement")), 0);
}

// L'en-tête dit ce qui a changé dans les transactions rapprochées depuis le dernier rapprochement.
void TestFenetreRapprochement::enteteApresUnChangement_data() {
    // This column has two uses. When parLeProgramme is false it is SQL to run on the file; when it
    // is true, the word "details" selects which edit the program makes and is not run as SQL.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("parLeProgramme");
    QTest::addColumn<QString>("attendu");
    // The groceries go from 34.26 to 39.26. Being a withdrawal, the larger amount lowers the
    // balance: -5.00.
    QTest::newRow("montant changé par le programme")
        << "" << true << "Le solde rapproché a changé de -5,00\u00a0$ depuis le rapprochement du 2024-01-31.";
    // The pay goes from 1234.56 to 1239.56 without passing through the program, so nothing could
    // note the edit on the way. The change has to be found by comparing amounts.
    QTest::newRow("montant changé par un autre programme")
        << "UPDATE Transactions SET MontantTransaction = 1239.56 WHERE IndexTransaction = 1" << false
        << "Le solde rapproché a changé de +5,00\u00a0$ depuis le rapprochement du 2024-01-31.";
    // The amount stays at 34.26, so there is no difference to report and the header falls back on
    // its other sentence. Comparing balances alone would miss this edit.
    QTest::newRow("détails seuls, par le programme")
        << "details" << true
        << "Le rapprochement du 2024-01-31 n'est plus équilibré : une de ses transactions a été modifiée depuis.";
    QTest::newRow("rien") << "" << false << "";
}

void TestFenetreRapprochement::enteteApresUnChangement() {
    QFETCH(QString, sql);
    QFETCH(bool, parLeProgramme);
    QFETCH(QString, attendu);
    FichierTest f;
    remplir(f);
    {
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        Pointage p(LirePointage(bd.base(), 1));
        p.fixerDate(QStringLiteral("2024-01-31"));
        for (std::size_t k = 0; k < 4; ++k) p.pointer(k, true);
        // All four January lines are ticked, so the balance is 1200.00, given as 12000000
        // ten-thousandths.
        TerminerRapprochement(bd.base(), 1, QStringLiteral("2024-01-31"), 12000000, 0, p.lignes(), p.nbListees());
        if (parLeProgramme)
            bd.MettreAJourTransaction(4, QStringLiteral("2024-01-20"),
                                             sql == QLatin1String("details") ? QStringLiteral("Marché") : QStringLiteral("Épicerie"),
                                             Valeur(kRetrait), sql == QLatin1String("details") ? 34.26 : 39.26, 1, Valeur());
    }
    // Run once the block above has closed its connection, directly on the file and not through
    // ModBD, as another program would do.
    if (!parLeProgramme && !sql.isEmpty()) f.sql(sql);
    Fenetre e(f);
    QVERIFY(e.pret);
    QCOMPARE(e.w->lblChangement->text(), attendu);
}

// Une écriture qui échoue le dit, et la fenêtre reste ouverte avec ses coches ; le disque
// réparé, la même fenêtre termine.
void TestFenetreRapprochement::ecritureManquee() {
    FichierTest f;
    remplir(f);
    Fenetre e(f);
    QVERIFY(e.pret);
    e.taper(e.w->txtDateReleve, QStringLiteral("2024-01-31"));
    e.taper(e.w->txtSoldeReleve, QStringLiteral("1200"));
    for (int r = 0; r < 4; ++r) e.espace(r);
    // Both ways of saving are tried in turn on the same window, so the second pass also shows that
    // the first failure left it usable.
    for (QPushButton *b : {e.w->cmdTerminer, e.w->cmdPlusTard}) {
        // The failure is armed just before the click and disarmed right after, so that the checks
        // and the reads made by nb do not meet it.
        fautes::Armer(fautes::Genre::Ecriture, 1, fautes::Panne::DisquePlein, true);
        QTest::mouseClick(b, Qt::LeftButton);
        fautes::Desarmer();
        QVERIFY(e.w->isVisible());
        QCOMPARE(e.boites.boites.back().titre, QStringLiteral("Erreur"));
        QVERIFY2(e.boites.dernierTexte().contains(QStringLiteral("le disque est plein")), qPrintable(e.boites.dernierTexte()));
        QVERIFY(e.pointee(3));
    }
    // The boxes are in the order of the loop, first the finish button, then the later one. Each
    // has its own opening words before the shared reason.
    QVERIFY(e.boites.boites[0].texte.startsWith(QStringLiteral("Le rapprochement n'a pas été enregistré : ")));
    QVERIFY(e.boites.boites[1].texte.startsWith(QStringLiteral("Les coches n'ont pas été gardées : ")));
    QCOMPARE(e.ecritures, 0);
    // Aucune table du rapprochement (les données dérivées, faites avec le fichier, n'en sont pas).
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'kesmar_%' "
                                  "AND name NOT LIKE 'kesmar_recherche%' AND name NOT LIKE 'kesmar_graphiques%' "
                                  "AND name NOT LIKE 'kesmar_sommes%' AND name NOT LIKE 'kesmar_totaux%'")),
             0);
    // Nothing is ticked or typed again. The window still holds the four ticks, the date and the
    // balance, and they are enough to finish.
    QTest::mouseClick(e.w->cmdTerminer, Qt::LeftButton);
    QVERIFY(!e.w->isVisible());
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_rapprochement")), 1);
}

void TestFenetreRapprochement::menuDeLaFenetrePrincipale() {
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar k(bd, boites);
    QVERIFY(k.Form_Load());
    QVERIFY(k.mnuRapprocher->isVisible());
    QCOMPARE(k.mnuRapprocher->text(), QStringLiteral("&Rapprocher un compte…"));
    // The account chosen in the main window is the one the reconciliation window must open on; the
    // test reads it back below.
    k.cboCompte->setCurrentIndex(k.cboCompte->findText(QStringLiteral("Épargne")));
    QString compte;
    bool modale = false;
    // Queued before the trigger because the menu opens the window modally and trigger() returns
    // only when it closes. The lambda may capture locals by reference since it runs while
    // trigger() is still on the stack.
    QTimer::singleShot(0, [&] {
        const bool ouverte = QTest::qWaitFor(
            [] { return qobject_cast<frmRapprochement *>(QApplication::activeModalWidget()) != nullptr; }, 2000);
        if (auto *w = qobject_cast<frmRapprochement *>(QApplication::activeModalWidget()); ouverte && w) {
            compte = w->cboCompte->currentText();
            modale = w->isModal() || w->windowModality() == Qt::ApplicationModal;
            // Closing the window lets trigger() return. Had the window never appeared, compte
            // would stay empty and the comparison below would fail.
            w->reject();
        }
    });
    k.mnuRapprocher->trigger();
    QCOMPARE(compte, QStringLiteral("Épargne"));
    QVERIFY(modale);
}

// Le dialogue de modification : une question avant de toucher une transaction rapprochée,
// aucune pour les autres.
void TestFenetreRapprochement::questionDuDialogue_data() {
    // The IndexTransaction of the edited line: 1 is the pay, reconciled beforehand, and 5 is the
    // rent, which belongs to no reconciliation.
    QTest::addColumn<int>("cle");
    QTest::addColumn<bool>("effacer");
    QTest::addColumn<bool>("oui");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("ecrit");
    const QString q = QStringLiteral("Cette transaction fait partie du rapprochement du 2024-01-31. La modifier quand même ?");
    const QString c = QStringLiteral("Êtes-vous sûr de vouloir supprimer cette transaction?");
    QTest::newRow("ordinaire, modifiée") << 5 << false << false << QStringList{} << true;
    // Deleting has its own confirmation whether or not the line is reconciled; modifying an
    // ordinary line asks nothing.
    QTest::newRow("ordinaire, effacée") << 5 << true << true << QStringList{c} << true;
    QTest::newRow("rapprochée, Non") << 1 << false << false << QStringList{q} << false;
    QTest::newRow("rapprochée, Oui") << 1 << false << true << QStringList{q} << true;
    // The reconciliation question comes first, and "No" stops there: the deletion question must
    // not follow. With "Yes", in the next row, both appear in this order.
    QTest::newRow("rapprochée, effacée, Non") << 1 << true << false << QStringList{q} << false;
    QTest::newRow("rapprochée, effacée, Oui") << 1 << true << true << QStringList{q, c} << true;
}

void TestFenetreRapprochement::questionDuDialogue() {
    QFETCH(int, cle);
    QFETCH(bool, effacer);
    QFETCH(bool, oui);
    QFETCH(QStringList, questions);
    QFETCH(bool, ecrit);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocherLaPaie(bd);
    BoitesNotees boites;
    // The same answer serves every question of the run, so a row cannot say "Yes" to the first and
    // "No" to the second.
    boites.reponseOui = oui;
    // The dialog receives no key of its own; it finds the transaction through bd, so this must be
    // set before Form_Load.
    bd.indexTransactionCourante = cle;
    frmModifierTransaction d(bd, boites);
    QVERIFY(d.Form_Load());
    d.show();
    if (effacer) d.chkDelTransaction->setChecked(true);
    else {
        d.txtMontantTransaction->selectAll();
        QTest::keyClicks(d.txtMontantTransaction, QStringLiteral("99"));
    }
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    QStringList vues;
    for (const auto &b : boites.boites) {
        QCOMPARE(b.titre, QStringLiteral("Confirmation"));
        vues << b.texte;
    }
    QCOMPARE(vues, questions);
    // « Non » à la première question : le dialogue reste ouvert avec ce qui a été tapé.
    const bool resteOuvert = !questions.isEmpty() && !oui;
    QCOMPARE(d.isVisible(), resteOuvert);
    if (resteOuvert && !effacer) QCOMPARE(d.txtMontantTransaction->text(), QStringLiteral("99"));
    // The result is read by two signs: a deleted line is gone, a modified one shows 99. No amount
    // in the data set is 99, so a count of 1 can only come from this edit.
    const int restantes = nb(f, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE IndexTransaction = %1").arg(cle));
    const int a99 = nb(f, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE MontantTransaction = 99"));
    QCOMPARE(effacer ? restantes == 0 : a99 == 1, ecrit);
    // Account 1 has a single reconciliation here, so r[0] is the one made by rapprocherLaPaie.
    const auto r = LireRapprochements(bd.base(), 1);
    // Le rapprochement n'est plus équilibré dès qu'une de ses transactions a été touchée.
    QCOMPARE(r[0].marqueEquilibre, !(cle == 1 && ecrit));
    // Une transaction effacée emporte sa coche.
    if (effacer && ecrit)
        QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage WHERE IndexTransaction = %1").arg(cle)), 0);
}

// La vraie boîte : Échap répond « Non », rien n'est écrit, le dialogue reste ouvert.
void TestFenetreRapprochement::questionDuDialogueEchap() {
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocherLaPaie(bd);
    // The real boxes are needed here because the test is about the Escape key and the default
    // button, which a recorded answer would bypass.
    BoitesQt boites;
    bd.indexTransactionCourante = 1;
    frmModifierTransaction d(bd, boites);
    QVERIFY(d.Form_Load());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.txtMontantTransaction->selectAll();
    QTest::keyClicks(d.txtMontantTransaction, QStringLiteral("99"));
    QString texte, defaut;
    // Set up before the click on OK, which blocks until the box is closed. The captured locals are
    // still alive then, and they are compared only after the click has returned.
    pendantLaBoite([&](QMessageBox &b) {
        texte = b.text();
        defaut = b.defaultButton() ? b.defaultButton()->text() : QString();
        QTest::keyClick(&b, Qt::Key_Escape);
    });
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    QCOMPARE(texte, QStringLiteral("Cette transaction fait partie du rapprochement du 2024-01-31. La modifier quand même ?"));
    // With "Non" as the default button, pressing Enter by reflex does not modify a reconciled
    // transaction either.
    QCOMPARE(defaut, QStringLiteral("&Non"));
    QVERIFY(d.isVisible());
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE MontantTransaction = 99")), 0);
    QVERIFY(LireRapprochements(bd.base(), 1)[0].marqueEquilibre);
}

// Une table « kesmar_rapprochement » faite par un autre programme arrête le rapprochement
// (une phrase le dit), pas la modification des transactions.
void TestFenetreRapprochement::dialogueAvecUneTableEtrangere() {
    FichierTest f;
    remplir(f);
    // The tick row claims that transaction 1 belongs to reconciliation 1, which leads the dialog
    // to a table that has only id and note. The edit must therefore get through although the
    // reconciliation cannot be read.
    f.sql(QStringLiteral("CREATE TABLE kesmar_pointage (IndexTransaction INTEGER PRIMARY KEY, idRapprochement INTEGER);"
                         "CREATE TABLE kesmar_rapprochement (id INTEGER, note TEXT);"
                         "INSERT INTO kesmar_pointage VALUES (1, 1); INSERT INTO kesmar_rapprochement VALUES (1, 'x');"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    bd.indexTransactionCourante = 1;
    frmModifierTransaction d(bd, boites);
    QVERIFY(d.Form_Load());
    d.show();
    d.txtMontantTransaction->setText(QStringLiteral("99"));
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    // Neither a question nor an error: the edit goes through silently and the amount is written.
    QVERIFY(boites.boites.empty());
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE MontantTransaction = 99")), 1);

    frmRapprochement w(bd, boites, 1, [] {});
    // The window, unlike the dialog, cannot work without its table: loading fails after one
    // message that names the table at fault.
    QVERIFY(!w.Form_Load());
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QVERIFY2(boites.dernierTexte().contains(QStringLiteral("« kesmar_rapprochement »")), qPrintable(boites.dernierTexte()));
}

// « Comptes et catégories » : supprimer un compte en déplaçant ses transactions, ou rattacher
// un compte absent. Des lignes rapprochées : la question d'abord ; « Oui » puis le déplacement
// marque le rapprochement comme plus équilibré.
void TestFenetreRapprochement::questionAvantDeplacement_data() {
    // The kind travels as an int and is cast back in the test, since a column needs a type known
    // to Qt's meta-type system.
    QTest::addColumn<int>("genre");       // GenreEntree
    QTest::addColumn<int>("de");          // le compte ou la catégorie quittée
    QTest::addColumn<bool>("oui");
    QTest::addColumn<QString>("question"); // "" : aucune
    QTest::addColumn<bool>("accepte");
    const QString q = QStringLiteral("Des transactions de ce compte font partie du rapprochement du 2024-01-31. "
                                     "Les modifier quand même ?");
    QTest::newRow("compte rapproché, Oui") << int(GenreEntree::Compte) << 1 << true << q << true;
    QTest::newRow("compte rapproché, Non") << int(GenreEntree::Compte) << 1 << false << q << false;
    QTest::newRow("compte sans ligne rapprochée") << int(GenreEntree::Compte) << 2 << false << QString() << true;
    // Account 9 is never created but one transaction points to it. That line is not reconciled, so
    // reattaching it asks nothing.
    QTest::newRow("compte absent, rien de rapproché") << int(GenreEntree::Compte) << 9 << false << QString() << true;
    // Category 3 holds the pay, which is reconciled, and still no question is expected: changing a
    // line's category moves no money between accounts.
    QTest::newRow("catégorie") << int(GenreEntree::Categorie) << 3 << false << QString() << true;
}

void TestFenetreRapprochement::questionAvantDeplacement() {
    QFETCH(int, genre);
    QFETCH(int, de);
    QFETCH(bool, oui);
    QFETCH(QString, question);
    QFETCH(bool, accepte);
    FichierTest f;
    remplir(f);
    f.categorie(3, QStringLiteral("Loisirs"));
    // Done before rapprocherLaPaie, so the category is already in place when the line is
    // reconciled and does not count as a later change.
    f.sql(QStringLiteral("UPDATE Transactions SET idCategorie = 3 WHERE IndexTransaction = 1"));
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 1, 9);  // compte absent
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocherLaPaie(bd);
    BoitesNotees boites;
    boites.reponseOui = oui;
    // A move between accounts goes to account 2, while a category move has no destination and
    // leaves its lines without one.
    const Deplacement d{static_cast<GenreEntree>(genre), Valeur(std::int64_t(de)),
                        genre == int(GenreEntree::Compte) ? std::optional<std::int64_t>(2) : std::nullopt};
    // This call only asks and returns the decision; it is up to the caller to make the move
    // afterwards, as the test does below.
    QCOMPARE(AccepterDeplacementRapproche(bd, boites, nullptr, d), accepte);
    QStringList vues;
    for (const auto &b : boites.boites) vues << b.texte;
    QCOMPARE(vues, question.isEmpty() ? QStringList{} : QStringList{question});
    // Only the row "compte rapproché, Oui" gets here. Once the pay has moved to account 2, the
    // reconciliation of account 1 no longer matches its lines and its Equilibre must fall to 0.
    if (accepte && de == 1) {
        SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 2);
        QCOMPARE(nb(f, QStringLiteral("SELECT Equilibre FROM kesmar_rapprochement")), 0);
    }
}

// Supplies main() with the QApplication that the widgets need. The .moc include that follows is
// required because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestFenetreRapprochement)
#include "tst_fenetre_rapprochement.moc"
