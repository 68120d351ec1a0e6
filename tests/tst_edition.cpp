// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogue de modification : chargement, OK, suppression, Échap, comptes changés, échecs d'écriture.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmTransactions.h"
#include "modeleTransactions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Trois comptes (par nom : Banque 5, Caisse 7, Épargne 3), quatre catégories
// (Épicerie 4, Loyer 9, Salaire 2, Transport 6) ; les ids ne suivent pas l'ordre des noms.
void remplir(const FichierTest &f) {
    // List positions and ids differ on purpose. Sorted by name, Caisse is at position 1 with id 7
    // and Épargne at position 2 with id 3, so code that mistakes a position for an id fails in
    // these tests. In the category list a blank entry comes first, which puts Loyer (id 9) at
    // index 2 and Salaire (id 2) at index 3.
    f.compte(3, QStringLiteral("Épargne"));
    f.compte(7, QStringLiteral("Caisse"));
    f.compte(5, QStringLiteral("Banque"));
    f.categorie(2, QStringLiteral("Salaire"));
    f.categorie(9, QStringLiteral("Loyer"));
    f.categorie(4, QStringLiteral("Épicerie"));
    f.categorie(6, QStringLiteral("Transport"));
}

// Lignes de Transactions, lues sur une connexion à part.
QStringList lignes(const FichierTest &f) {
    // A second connection sees just what has been committed, so a write left pending by the dialog
    // would not show up here.
    Base b(f.chemin());
    // quote() keeps the stored type visible: Null reads as NULL, text comes back in quotes and a
    // real 20 reads as 20.0. The type column is read without quote(), so use champ() when a Null
    // type matters.
    Instruction i(b, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                    "quote(MontantTransaction), idCompte, quote(idCategorie) FROM Transactions "
                                    "ORDER BY IndexTransaction"));
    QStringList r;
    while (i.step()) {
        QStringList champs;
        // The bound 7 is the number of columns in the SELECT above; change both together.
        for (int c = 0; c < 7; ++c) champs << i.texte(c);
        r << champs.join(u'|');
    }
    return r;
}

// Une colonne d'une ligne, relue sur une connexion à part.
QString champ(const FichierTest &f, int cle, const QString &colonne) {
    Base b(f.chemin());
    // A parameter can only stand for a value, so the column name is pasted into the text; callers
    // pass literal names. The key is bound as usual.
    Instruction i(b, QStringLiteral("SELECT quote(%1) FROM Transactions WHERE IndexTransaction = ?").arg(colonne));
    i.bind(1, cle);
    // A missing row gives "<absente>" while a stored Null gives "NULL", so deletion tests can tell
    // the two apart.
    return i.step() ? i.texte(0) : QStringLiteral("<absente>");
}

// Takes the highest key as that of the row just inserted, which is why ajouter() calls it right
// after its insert. On an empty table MAX still returns one row, holding Null, so step() alone
// would not reveal that there is no key.
int derniereCle(const FichierTest &f) {
    Base b(f.chemin());
    Instruction i(b, QStringLiteral("SELECT MAX(IndexTransaction) FROM Transactions"));
    i.step();
    return static_cast<int>(i.entier(0));
}

// Le dialogue seul, montré sans exec() : le test agit puis regarde s'il s'est fermé.
struct Montage {
    // Declaration order matters: bd is built from the path of f, and the dialog is given bd and
    // boites. As d comes last it is destroyed first, before the objects it was handed.
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmModifierTransaction> d;

    // With false, no accounts or categories are created and the test adds its own.
    explicit Montage(bool avecDonnees = true) {
        if (avecDonnees) remplir(f);
    }
    int ajouter(const QString &date, const QString &type, double montant, int compte, int categorie,
                const QString &details = QString()) {
        f.transaction(date, type, montant, compte, categorie, details);
        return derniereCle(f);
    }
    // Opens the dialog on one transaction and returns false if the connection, the load or the
    // display fails. It may be called again in the same test: the new dialog replaces the one held
    // in d, so references taken from the earlier dialog must not be used afterwards.
    bool ouvrir(int cle) {
        // An open connection is kept. A test can therefore open the database first, change the
        // file from outside, and then load the dialog on the changed data.
        if (!bd.estConnecte() && !bd.OuvrirBase()) return false;
        // The dialog gets its key through this shared field and not as an argument, so it must be
        // set before Form_Load().
        bd.indexTransactionCourante = cle;
        d = std::make_unique<frmModifierTransaction>(bd, boites);
        if (!d->Form_Load()) return false;
        d->show();
        // Keyboard focus exists only in the active window; without this the tests that look at
        // focusWidget() would find none.
        QApplication::setActiveWindow(d.get());
        return QTest::qWaitForWindowExposed(d.get());
    }
    // The closed dialog stays alive in d, so its result() and its fields can still be read after
    // this returns true.
    bool ferme() const { return !d->isVisible(); }
    // A real click goes through the button's signal, so the wiring between button and handler is
    // tested too.
    void ok() { QTest::mouseClick(d->cmdOK, Qt::LeftButton); }
};

using Surveillant = SurveillantDe<frmModifierTransaction>;

// Ligne de la liste dont les détails sont donnés ; -1 si absente.
int ligneDe(const frmTransactions &w, const QString &details) {
    // Rows are found by their details because a refresh can move them. The first match wins, so a
    // test that searches must give its rows distinct details.
    const auto *m = w.modele();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, ModeleTransactions::ColDetails)).toString() == details) return r;
    return -1;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name. Each test builds its own FichierTest, so none relies on what another one left
// behind.
class TestEdition : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }
    // Expected texts such as "12,5" need the French decimal comma. init() and cleanup() run around
    // each data row, and cleanup() puts the C locale back even when a check has failed.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void dispositionEtOrdre();
    void chargement_data();
    void chargement();
    void chargementGardeLesTablesDeLaFenetrePrincipale();
    void categorieNegativeGardee();
    void cleDisparue();
    void sansCategorie();
    void texteEnregistreMontreEnEntier();
    void ok_data();
    void ok();
    void okReecritToutesLesColonnes();
    void okGardeCeQuiNAPasEteTouche_data();
    void okGardeCeQuiNAPasEteTouche();
    void suppression_data();
    void suppression();
    void echap_data();
    void echap();
    void niEntreeNiCaseDeFermetureNEnregistrent();
    void compteDeLaTransactionSupprime();
    void compteAfficheSupprimeAvantOK();
    void echecDEcriture_data();
    void echecDEcriture();
    void routeComplete();
    void comptesChangesPendantLExecution();
    void echecDansLaListeNeRafraichitPas();
};

void TestEdition::dispositionEtOrdre() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2);
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Modifier une transaction"));
    // Expected geometry is written in twips, 1440 to the inch, and goes through Twips, so no pixel
    // values are fixed here.
    QCOMPARE(d.size(), Twips(0, 0, 5160, 5265).size());
    // Equal minimum and maximum sizes are what make the dialog impossible to resize.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(d.windowModality(), Qt::ApplicationModal);
    QCOMPARE(d.Frame1->title(), QStringLiteral("Transactions"));
    QCOMPARE(d.Frame1->geometry(), Twips(120, 120, 4935, 4455));
    QCOMPARE(d.txtDateTransaction->geometry(), Twips(960, 360, 2055, 285));
    QCOMPARE(d.txtDateTransaction->maxLength(), 10);
    QCOMPARE(d.txtDateTransaction->toolTip(), QStringLiteral("AAAA-MM-JJ"));
    QCOMPARE(d.txtDetailsTransaction->geometry(), Twips(960, 720, 3855, 1605));
    QCOMPARE(d.txtDetailsTransaction->toolTip(), QStringLiteral("Informations sur la transaction (optionnel)"));
    QCOMPARE(d.txtMontantTransaction->geometry(), Twips(1080, 3000, 855, 285));
    QVERIFY(d.txtMontantTransaction->alignment() & Qt::AlignRight);
    QCOMPARE(d.cboCategorie->geometry(), Twips(1080, 3480, 3735, 315));
    // For the options and the check box just the position is compared, so their widths may differ
    // from the twips given. The check two lines below makes sure the first option still ends
    // before the second begins.
    QCOMPARE(d.optDepot->pos(), Twips(960, 2640, 735, 255).topLeft());
    QCOMPARE(d.optRetrait->pos(), Twips(2160, 2640, 855, 255).topLeft());
    QVERIFY(d.optDepot->geometry().right() < d.optRetrait->x());
    QCOMPARE(d.chkDelTransaction->pos(), Twips(120, 3960, 2175, 255).topLeft());
    QCOMPARE(d.cmdAnnuler->geometry(), Twips(2880, 4800, 975, 375));
    QCOMPARE(d.cmdOK->geometry(), Twips(4080, 4800, 975, 375));
    // Le sélecteur de comptes appartient au dialogue et passe devant le cadre.
    QCOMPARE(d.cboCompte->parentWidget(), static_cast<QWidget *>(&d));
    // These coordinates are relative to the dialog, not to the frame, because the dialog is the
    // parent.
    QCOMPARE(d.cboCompte->geometry(), Twips(2640, 3120, 2295, 315));
    QVERIFY(d.Frame1->geometry().contains(d.cboCompte->geometry()));
    // childAt() returns the topmost child at a point. If the frame were stacked above the
    // selector, it would be returned here and the selector could not be clicked.
    QCOMPARE(d.childAt(d.cboCompte->geometry().center()), static_cast<QWidget *>(d.cboCompte));
    // QDialog turns its push buttons into auto-default ones unless told otherwise, and Enter in a
    // text field would then press one of them. niEntreeNiCaseDeFermetureNEnregistrent() tests the
    // effect.
    for (QPushButton *b : {d.cmdAnnuler, d.cmdOK}) QVERIFY(!b->isDefault() && !b->autoDefault());

    // Les textes tiennent.
    for (QWidget *w : std::initializer_list<QWidget *>{d.Label1, d.Label2, d.Label3, d.Label4, d.Label5, d.Label6,
                                                       d.Label7, d.optDepot, d.optRetrait, d.chkDelTransaction})
        QVERIFY2(w->sizeHint().width() <= w->width(),
                 qPrintable(w->property("text").toString()));
    // The 8 pixels leave room for the button's border around its text.
    for (QPushButton *b : {d.cmdAnnuler, d.cmdOK})
        QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width() - 8);

    // The date field is listed again at the end to prove that the tab order loops back to its
    // start.
    const QList<QWidget *> attendu = {d.txtDateTransaction, d.txtDetailsTransaction, d.optDepot, d.optRetrait,
                                      d.txtMontantTransaction, d.cmdAnnuler, d.cmdOK, d.chkDelTransaction,
                                      d.cboCompte, d.cboCategorie, d.txtDateTransaction};
    QList<QWidget *> vu = {d.txtDateTransaction};
    // The focus chain also passes through widgets that are not tab stops, such as labels, so those
    // outside the expected list are skipped. The chain is circular, so the walk comes back to the
    // date field and fills the eleventh place.
    for (QWidget *c = d.txtDateTransaction; vu.size() < attendu.size();) {
        c = c->nextInFocusChain();
        if (attendu.contains(c)) vu << c;
    }
    QCOMPARE(vu, attendu);
    // Focus arrives through the event loop, so the check is retried for a while instead of being
    // made once.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d.txtDateTransaction));
}

void TestEdition::chargement_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("montant");
    QTest::addColumn<int>("compte");
    QTest::addColumn<int>("categorie");
    QTest::addColumn<QString>("optionCochee");  // "" : aucune
    QTest::addColumn<QString>("montantAffiche");
    QTest::addColumn<int>("posCompte");
    QTest::addColumn<int>("posCategorie");
    QTest::addColumn<QString>("categorieAffichee");
    const QString depot = kDepot, retrait = kRetrait;
    // Account 7 is Caisse, second by name, hence position 1. Category 2 is Salaire, third by name
    // but after the blank entry, hence position 3.
    QTest::newRow("dépôt, 2e compte, 3e catégorie") << kDepot << 12.5 << 7 << 2 << depot << "12,5" << 1 << 3 << "Salaire";
    // A category of 0 stands for none, which selects the blank entry at position 0.
    QTest::newRow("retrait, catégorie Null") << kRetrait << 40.0 << 5 << 0 << retrait << "40" << 0 << 0 << " ";
    // Ce que l'ancien programme n'écrivait pas est montré tel quel, sans rien choisir à sa place.
    QTest::newRow("type inconnu : aucune option") << "Virement" << 1.25 << 3 << 6 << "" << "1,25" << 2 << 4 << "Transport";
    // No category has id 77, so an extra entry is added after the blank one and the four real
    // ones, at position 5. Choosing the blank entry instead would hide the stored number from the
    // user.
    QTest::newRow("catégorie disparue : montrée sous son numéro")
        << kRetrait << -3.0 << 3 << 77 << retrait << "-3" << 2 << 5 << "(catégorie n° 77 absente)";
    // In floating point 0.1 + 0.2 gives 0.30000000000000004; the field must show the rounded 0,3.
    QTest::newRow("somme des flottants") << kDepot << 0.1 + 0.2 << 5 << 4 << depot << "0,3" << 0 << 1 << "Épicerie";
}

void TestEdition::chargement() {
    QFETCH(QString, type);
    QFETCH(double, montant);
    QFETCH(int, compte);
    QFETCH(int, categorie);
    QFETCH(QString, optionCochee);
    QFETCH(QString, montantAffiche);
    QFETCH(int, posCompte);
    QFETCH(int, posCategorie);
    QFETCH(QString, categorieAffichee);
    Montage m;
    // A first row with other values makes the test fail if the dialog loads the first transaction
    // instead of the one asked for.
    m.ajouter("2009-01-01", kDepot, 1, 5, 0, "une autre");
    // Double quotes, an apostrophe and a line break check that the details come through unaltered.
    const int cle = m.ajouter("2009-05-11", type, montant, compte, categorie, "Paie \"mai\"\nl'été");
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    QCOMPARE(d.txtDateTransaction->text(), QStringLiteral("2009-05-11"));
    QCOMPARE(d.txtDetailsTransaction->toPlainText(), QStringLiteral("Paie \"mai\"\nl'été"));
    // When optionCochee is empty both comparisons expect false, so neither option may be checked.
    QCOMPARE(d.optDepot->isChecked(), optionCochee == kDepot);
    QCOMPARE(d.optRetrait->isChecked(), optionCochee == kRetrait);
    QCOMPARE(d.txtMontantTransaction->text(), montantAffiche);
    QCOMPARE(d.cboCompte->count(), 3);
    QCOMPARE(d.cboCompte->currentIndex(), posCompte);
    // Five entries are the blank one plus four categories; the sixth exists just for the row whose
    // category is missing.
    QCOMPARE(d.cboCategorie->count(), posCategorie == 5 ? 6 : 5);
    QCOMPARE(d.cboCategorie->itemText(0), QStringLiteral(" "));
    QCOMPARE(d.cboCategorie->currentIndex(), posCategorie);
    QCOMPARE(d.cboCategorie->currentText(), categorieAffichee);
    QVERIFY(!d.chkDelTransaction->isChecked());
    QVERIFY(m.boites.boites.empty());
    // Loading fills the fields from code, and that must not count as a change made by the user.
    QVERIFY(!m.bd.modificationsFaites);
}

void TestEdition::chargementGardeLesTablesDeLaFenetrePrincipale() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2);
    // The connection is opened here so that ouvrir() does not open it after the tables below have
    // been set.
    QVERIFY(m.bd.OuvrirBase());
    // Tables de la fenêtre principale, faites avant un changement des comptes dans le fichier.
    m.bd.tabIdCompte = {5, 7};
    // Both tables are shorter than what the file holds, three accounts and four categories, so a
    // dialog that refilled them would be noticed at once.
    m.bd.tabIdCategorie = {0, 2};
    QVERIFY(m.ouvrir(cle));
    QCOMPARE(m.bd.tabIdCompte, std::vector<int>({5, 7}));
    QCOMPARE(m.bd.tabIdCategorie, std::vector<int>({0, 2}));
    // Chaque sélecteur porte les ids de ses propres entrées.
    QList<int> ids;
    for (int i = 0; i < m.d->cboCompte->count(); ++i) ids << m.d->cboCompte->itemData(i).toInt();
    // This is name order, Banque, Caisse, Épargne, read from the item data and not from the tables
    // above.
    QCOMPARE(ids, QList<int>({5, 7, 3}));
    ids.clear();
    for (int i = 0; i < m.d->cboCategorie->count(); ++i) ids << m.d->cboCategorie->itemData(i).toInt();
    // The blank entry carries 0; the others follow by name, from Épicerie (4) to Transport (6).
    QCOMPARE(ids, QList<int>({0, 4, 9, 2, 6}));
}

void TestEdition::categorieNegativeGardee() {
    // Une catégorie d'id négatif, faite par un autre programme, ne doit pas être effacée par OK.
    Montage m;
    m.f.categorie(-4, QStringLiteral("Zèbre"));
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, -4);
    QVERIFY(m.ouvrir(cle));
    QCOMPARE(m.d->cboCategorie->currentText(), QStringLiteral("Zèbre"));
    m.ok();
    QVERIFY(m.ferme());
    // Only 0 may stand for "no category". A test such as id > 0 would turn -4 into Null when
    // saving.
    QCOMPARE(champ(m.f, cle, "idCategorie"), QStringLiteral("-4"));
}

void TestEdition::cleDisparue() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kRetrait, 12.5, 7, 2, "partie");
    // The connection is opened before the row is deleted, so the dialog meets a key that was valid
    // a moment ago. Loading must still succeed, with default values.
    QVERIFY(m.bd.OuvrirBase());
    m.f.sql(QStringLiteral("DELETE FROM Transactions"));
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    QCOMPARE(d.txtDateTransaction->text(), QString());
    QCOMPARE(d.txtDetailsTransaction->toPlainText(), QString());
    // A missing row gives "0", whereas a row whose amount is Null gives an empty field, as
    // texteEnregistreMontreEnEntier() checks.
    QCOMPARE(d.txtMontantTransaction->text(), QStringLiteral("0"));
    QVERIFY(d.optDepot->isChecked());
    QCOMPARE(d.cboCompte->currentIndex(), 0);
    QCOMPARE(d.cboCategorie->currentIndex(), 0);
    // OK ne recrée rien et le dit.
    d.txtDateTransaction->setText(QStringLiteral("2009-05-11"));
    // A date had to be typed first, or the date check would stop OK before it reached the missing
    // row. The amount 0 already passes.
    m.ok();
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    QVERIFY2(m.boites.dernierTexte().contains(QStringLiteral("n'existe plus")), qPrintable(m.boites.dernierTexte()));
    QCOMPARE(m.f.nbLignes(), 0);
    // The dialog closes here, unlike after a write failure, where it stays open for another try.
    QVERIFY(m.ferme());
}

void TestEdition::sansCategorie() {
    Montage m(false);
    m.f.compte(1, QStringLiteral("Banque"));
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 1, 0);
    QVERIFY(m.ouvrir(cle));
    // Without categories even the blank entry is absent and the index is -1. OK must read that as
    // no category and store Null.
    QCOMPARE(m.d->cboCategorie->count(), 0);
    QCOMPARE(m.d->cboCategorie->currentIndex(), -1);
    m.d->txtMontantTransaction->setText(QStringLiteral("13"));
    m.ok();
    QVERIFY(m.ferme());
    QCOMPARE(champ(m.f, cle, "idCategorie"), QStringLiteral("NULL"));
    // The typed 13 is stored as a real number, which quote() writes as 13.0.
    QCOMPARE(champ(m.f, cle, "MontantTransaction"), QStringLiteral("13.0"));
}

void TestEdition::texteEnregistreMontreEnEntier() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2);
    // No WHERE is needed because the table holds a single row.
    m.f.sql(QStringLiteral("UPDATE Transactions SET DateTransaction = '2009-05-11 08:30:00', MontantTransaction = NULL"));
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    // This text has 19 characters, beyond the limit of 10 that applies to typing; cutting it on
    // load would hide part of what is stored.
    QCOMPARE(d.txtDateTransaction->text(), QStringLiteral("2009-05-11 08:30:00"));
    QCOMPARE(d.txtMontantTransaction->text(), QString());  // Null n'est pas 0
    // Un texte trop long se raccourcit, mais la frappe ne le rallonge pas.
    d.txtDateTransaction->setFocus();
    d.txtDateTransaction->end(false);
    QTest::keyClick(d.txtDateTransaction, Qt::Key_Backspace);
    QTest::keyClicks(d.txtDateTransaction, QStringLiteral("99"));
    // Backspace brings 19 characters down to 18. That is still over 10, so both 9s are refused.
    QCOMPARE(d.txtDateTransaction->text(), QStringLiteral("2009-05-11 08:30:0"));
    // Rien d'enregistré tel quel : la date n'est pas valide.
    d.txtMontantTransaction->setText(QStringLiteral("1"));
    // The amount loaded as empty, and the amount is checked before the date, so it must be filled
    // in for the date message to appear.
    m.ok();
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("La date n'est pas valide"));
    QVERIFY(!m.ferme());
    // Vidée, elle reprend la limite de 10 caractères.
    d.txtDateTransaction->selectAll();
    QTest::keyClicks(d.txtDateTransaction, QStringLiteral("2009-05-1234"));
    // Twelve characters were typed; the first ten fit and the final "34" is refused.
    QCOMPARE(d.txtDateTransaction->text(), QStringLiteral("2009-05-12"));
}

// The row starts with an amount of 12.5, so each refused case expects 12.5 to be still stored.
void TestEdition::ok_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("message");  // vide : enregistré et fermé
    QTest::addColumn<QString>("stocke");   // quote(MontantTransaction) attendu
    QTest::newRow("montant changé") << "2009-05-11" << "20" << "" << "20.0";
    QTest::newRow("montant 0 accepté") << "2009-05-11" << "0" << "" << "0.0";
    QTest::newRow("0,00 accepté") << "2009-05-11" << "0,00" << "" << "0.0";
    // A point is accepted as well as a comma, even though the locale is French.
    QTest::newRow("point décimal") << "2009-05-11" << "12.75" << "" << "12.75";
    QTest::newRow("négatif") << "2009-05-11" << "-5" << "" << "-5.0";
    QTest::newRow("date invalide") << "11/05/2009" << "20" << "La date n'est pas valide" << "12.5";
    QTest::newRow("date vide") << "" << "20" << "La date n'est pas valide" << "12.5";
    // Both fields are wrong, but the amount is checked first and a single message is shown.
    QTest::newRow("le montant cache la date") << "11/05/2009" << "abc" << "Le montant n'est pas numérique" << "12.5";
    QTest::newRow("montant vide") << "2009-05-11" << "" << "Le montant n'est pas numérique" << "12.5";
}

void TestEdition::ok() {
    QFETCH(QString, date);
    QFETCH(QString, montant);
    QFETCH(QString, message);
    QFETCH(QString, stocke);
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    // A snapshot of whole rows reveals a change in any column, not just in the amount.
    const QStringList avant = lignes(m.f);
    QVERIFY(m.ouvrir(cle));
    m.d->txtDateTransaction->setText(date);
    m.d->txtMontantTransaction->setText(montant);
    m.ok();
    QVERIFY(m.bd.modificationsFaites);  // même après un contrôle manqué
    if (message.isEmpty()) {
        QVERIFY(m.boites.boites.empty());
        QVERIFY(m.ferme());
        QCOMPARE(m.d->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Avertissement);
        QCOMPARE(m.boites.boites[0].texte, message);
        QVERIFY(!m.ferme());
        // After a refusal the typed text must stay as it was, so that the user can correct it.
        QCOMPARE(m.d->txtDateTransaction->text(), date);
        QCOMPARE(m.d->txtMontantTransaction->text(), montant);
        QCOMPARE(lignes(m.f), avant);
    }
    QCOMPARE(champ(m.f, cle, "MontantTransaction"), stocke);
}

void TestEdition::okGardeCeQuiNAPasEteTouche_data() {
    QTest::addColumn<QString>("type");        // "<null>" : Null
    QTest::addColumn<QString>("categorie");   // texte SQL de la valeur enregistrée
    QTest::addColumn<QString>("action");      // ce que fait l'utilisateur avant OK
    QTest::addColumn<QString>("typeStocke");  // quote(TypeTransaction) attendu
    QTest::addColumn<QString>("categorieStockee");
    // Neither option can show "Virement" and no category has id 77, so saving what the widgets
    // display would lose both. OK has to keep the stored values that the user did not replace.
    QTest::newRow("autre type, rien touché") << "Virement" << "77" << "" << "'Virement'" << "77";
    QTest::newRow("type Null, rien touché") << "<null>" << "2" << "" << "NULL" << "2";
    // Choosing an option replaces the type alone; the unknown category 77 stays.
    QTest::newRow("autre type, Retrait coché") << "Virement" << "77" << "retrait" << "'Retrait'" << "77";
    QTest::newRow("autre type, Dépôt coché") << "Virement" << "2" << "depot" << "'Dépôt'" << "2";
    // Selecting the blank entry is a real choice and clears the category, unlike leaving the entry
    // for 77 selected.
    QTest::newRow("catégorie absente, entrée vide choisie") << "Dépôt" << "77" << "vide" << "'Dépôt'" << "NULL";
    QTest::newRow("catégorie absente, Loyer choisi") << "Dépôt" << "77" << "loyer" << "'Dépôt'" << "9";
    // SQLite allows text in a numeric column. Such a value has to survive even though it is not a
    // usable id.
    QTest::newRow("catégorie en texte, rien touché") << "Retrait" << "'abc'" << "" << "'Retrait'" << "'abc'";
    // Les lignes de l'ancien programme : comme toujours.
    QTest::newRow("ordinaire, rien touché") << "Dépôt" << "2" << "" << "'Dépôt'" << "2";
    QTest::newRow("ordinaire sans catégorie") << "Retrait" << "NULL" << "" << "'Retrait'" << "NULL";
    QTest::newRow("ordinaire, Loyer choisi") << "Retrait" << "2" << "loyer" << "'Retrait'" << "9";
}

void TestEdition::okGardeCeQuiNAPasEteTouche() {
    QFETCH(QString, type);
    QFETCH(QString, categorie);
    QFETCH(QString, action);
    QFETCH(QString, typeStocke);
    QFETCH(QString, categorieStockee);
    Montage m;
    // An ordinary row is inserted first and then overwritten, because ajouter() takes the category
    // as an int and cannot store text.
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 0, "Paie");
    // The type gets its quotes here unless it is "<null>", while the category is inserted as it
    // stands, so a text category brings its own quotes in the data row.
    m.f.sql(QStringLiteral("UPDATE Transactions SET TypeTransaction = %1, idCategorie = %2")
                .arg(type == QLatin1String("<null>") ? QStringLiteral("NULL") : u'\'' + type + u'\'', categorie));
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    if (action == QLatin1String("retrait")) QTest::mouseClick(d.optRetrait, Qt::LeftButton);
    if (action == QLatin1String("depot")) QTest::mouseClick(d.optDepot, Qt::LeftButton);
    if (action == QLatin1String("vide")) d.cboCategorie->setCurrentIndex(0);
    // Index 2 is Loyer, id 9, which is the value the "loyer" rows expect to find stored.
    if (action == QLatin1String("loyer")) d.cboCategorie->setCurrentIndex(2);
    m.ok();
    QVERIFY(m.boites.boites.empty());
    QVERIFY(m.ferme());
    QCOMPARE(champ(m.f, cle, "TypeTransaction"), typeStocke);
    QCOMPARE(champ(m.f, cle, "idCategorie"), categorieStockee);
    // The displayed amount makes the trip to text and back without changing.
    QCOMPARE(champ(m.f, cle, "MontantTransaction"), QStringLiteral("12.5"));
}

void TestEdition::okReecritToutesLesColonnes() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    d.txtDateTransaction->setText(QStringLiteral("2010-01-02"));
    d.txtDetailsTransaction->setPlainText(QStringLiteral("Loyer \"janvier\"\n50% d'avance"));
    // Setting Retrait also clears Dépôt, since the two options exclude each other.
    d.optRetrait->setChecked(true);
    d.txtMontantTransaction->setText(QStringLiteral("800,25"));
    d.cboCompte->setCurrentIndex(2);     // Épargne, id 3
    d.cboCategorie->setCurrentIndex(2);  // Loyer, id 9
    m.ok();
    QVERIFY(m.ferme());
    // Positions have become ids: index 2 is account 3 in one list and category 9 in the other. The
    // percent sign in the details is not followed by a digit, so arg() replaces only %1.
    QCOMPARE(lignes(m.f), QStringList({QStringLiteral("%1|2010-01-02|Loyer \"janvier\"\n50% d'avance|Retrait|800.25|3|9")
                                           .arg(cle)}));
    // La catégorie vide redevient Null.
    QVERIFY(m.ouvrir(cle));
    // ouvrir() has built a fresh dialog on the saved row, so this goes from category 9 to the
    // blank entry.
    m.d->cboCategorie->setCurrentIndex(0);
    m.ok();
    QCOMPARE(champ(m.f, cle, "idCategorie"), QStringLiteral("NULL"));
}

void TestEdition::suppression_data() {
    QTest::addColumn<bool>("oui");
    QTest::newRow("Non") << false;
    QTest::newRow("Oui") << true;
}

void TestEdition::suppression() {
    QFETCH(bool, oui);
    Montage m;
    // This second transaction proves that the deletion is limited to the row being edited.
    const int autre = m.ajouter("2009-05-10", kDepot, 1, 5, 0, "autre");
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    QVERIFY(m.ouvrir(cle));
    // Case cochée : les autres champs sont ignorés, même invalides.
    m.d->txtDateTransaction->setText(QStringLiteral("n'importe"));
    // If the field checks ran before the check box was looked at, the box would be an error about
    // the amount instead of the confirmation.
    m.d->txtMontantTransaction->setText(QStringLiteral("abc"));
    QTest::mouseClick(m.d->chkDelTransaction, Qt::LeftButton);
    QVERIFY(m.d->chkDelTransaction->isChecked());
    // The answer must be set before OK is clicked, because the question is put and answered during
    // that click.
    m.boites.reponseOui = oui;
    m.ok();
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Confirmation"));
    QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Question);
    QCOMPARE(m.boites.boites[0].texte, QStringLiteral("Êtes-vous sûr de vouloir supprimer cette transaction?"));
    QVERIFY(m.ferme());
    QCOMPARE(m.d->result(), int(QDialog::Accepted));  // la liste est refaite dans les deux cas
    QVERIFY(m.bd.modificationsFaites);
    QCOMPARE(m.f.nbLignes(), oui ? 1 : 2);
    // After Non the amount is still 12.5: the typed "abc" was neither saved nor reported.
    QCOMPARE(champ(m.f, cle, "MontantTransaction"), oui ? QStringLiteral("<absente>") : QStringLiteral("12.5"));
    QCOMPARE(champ(m.f, autre, "MontantTransaction"), QStringLiteral("1.0"));
}

void TestEdition::echap_data() {
    QTest::addColumn<QString>("champ");
    QTest::addColumn<bool>("ferme");
    // Escape closes the dialog only when the date field has the focus. The empty name means that
    // no field is focused by the test, which checks that the date field has the focus on opening.
    QTest::newRow("date, à l'ouverture") << "" << true;
    QTest::newRow("date") << "date" << true;
    QTest::newRow("détails") << "details" << false;
    QTest::newRow("montant") << "montant" << false;
    QTest::newRow("catégorie") << "categorie" << false;
    QTest::newRow("bouton OK") << "ok" << false;
}

void TestEdition::echap() {
    // These two variables hide the functions champ() and ferme() used elsewhere, so the stored
    // data is compared through lignes() and the dialog's state is read with m.ferme().
    QFETCH(QString, champ);
    QFETCH(bool, ferme);
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    const QStringList avant = lignes(m.f);
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    // An unsaved amount is left in the field, so that an Escape that saved by mistake would change
    // the stored row.
    d.txtMontantTransaction->setText(QStringLiteral("99"));
    QWidget *cible = champ == "date"      ? static_cast<QWidget *>(d.txtDateTransaction)
                     : champ == "details"  ? static_cast<QWidget *>(d.txtDetailsTransaction)
                     : champ == "montant"  ? static_cast<QWidget *>(d.txtMontantTransaction)
                     : champ == "categorie" ? static_cast<QWidget *>(d.cboCategorie)
                     : champ == "ok"       ? static_cast<QWidget *>(d.cmdOK)
                                           : nullptr;
    if (cible) cible->setFocus();
    // The key press below goes to the focused widget, so the focus must have arrived first.
    QTRY_VERIFY(QApplication::focusWidget() == (cible ? cible : d.txtDateTransaction));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(m.ferme(), ferme);
    // The result must be Rejected, the same as for Annuler.
    if (ferme) QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(m.boites.boites.empty());
    QVERIFY(!m.bd.modificationsFaites);
    QCOMPARE(lignes(m.f), avant);
}

void TestEdition::niEntreeNiCaseDeFermetureNEnregistrent() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    const QStringList avant = lignes(m.f);
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    // The new amount is valid, so an Enter that pressed OK would save it and close the dialog
    // without any message.
    d.txtMontantTransaction->setText(QStringLiteral("99"));
    QTest::keyClick(d.txtDateTransaction, Qt::Key_Return);
    // The keypad's Enter is a different key code from Return, so it gets its own check.
    QTest::keyClick(d.txtMontantTransaction, Qt::Key_Enter, Qt::KeypadModifier);
    d.cboCompte->setFocus();
    QTest::keyClick(d.cboCompte, Qt::Key_Return);
    QVERIFY(!m.ferme());
    QVERIFY(m.boites.boites.empty());
    QVERIFY(!m.bd.modificationsFaites);
    // La case de fermeture fait comme « Annuler ».
    d.close();
    QVERIFY(m.ferme());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(lignes(m.f), avant);
    // « Annuler » aussi.
    QVERIFY(m.ouvrir(cle));
    m.d->txtMontantTransaction->setText(QStringLiteral("99"));
    QTest::mouseClick(m.d->cmdAnnuler, Qt::LeftButton);
    QVERIFY(m.ferme());
    QCOMPARE(m.d->result(), int(QDialog::Rejected));
    // The flag lives in bd and spans both dialogs, so this covers the close box and Annuler
    // together.
    QVERIFY(!m.bd.modificationsFaites);
    QCOMPARE(lignes(m.f), avant);
}

void TestEdition::compteDeLaTransactionSupprime() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 3, 2, "Paie");
    QVERIFY(m.bd.OuvrirBase());
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 3"));  // Épargne, entre la liste et le double-clic
    const QStringList avant = lignes(m.f);
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    QCOMPARE(d.cboCompte->count(), 2);
    // The selector shows Banque because account 3 is gone. That is a display default, not a choice
    // made by the user.
    QCOMPARE(d.cboCompte->currentIndex(), 0);
    // OK ne la déplace pas en silence sur le premier compte.
    m.ok();
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    // Without this refusal, OK would write account 5 in place of 3 and move the transaction to
    // another account.
    QVERIFY2(m.boites.dernierTexte().contains(QStringLiteral("n'existe plus")), qPrintable(m.boites.dernierTexte()));
    QVERIFY(!m.ferme());
    QCOMPARE(lignes(m.f), avant);
    // Un compte choisi par l'utilisateur est alors enregistré.
    d.cboCompte->setFocus();
    // Down moves from index 0, Banque, to index 1, Caisse, just as a user would at the keyboard.
    QTest::keyClick(d.cboCompte, Qt::Key_Down);
    QCOMPARE(d.cboCompte->currentText(), QStringLiteral("Caisse"));
    m.ok();
    QVERIFY(m.ferme());
    QCOMPARE(champ(m.f, cle, "idCompte"), QStringLiteral("7"));
    // La suppression, elle, reste possible sans choisir de compte.
    const int autre = m.ajouter("2009-05-12", kDepot, 1, 7, 0);
    // The account of the new transaction is removed in turn, so the dialog opens in the same state
    // as before.
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 7"));
    QVERIFY(m.ouvrir(autre));
    m.d->chkDelTransaction->setChecked(true);
    m.boites.reponseOui = true;
    m.ok();
    QVERIFY(m.ferme());
    QCOMPARE(champ(m.f, autre, "idCompte"), QStringLiteral("<absente>"));
}

void TestEdition::compteAfficheSupprimeAvantOK() {
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    // Here the account still exists when the dialog loads and disappears before OK. The list
    // filled at loading can therefore not be relied on: the account has to be looked up again when
    // saving.
    QVERIFY(m.ouvrir(cle));
    QCOMPARE(m.d->cboCompte->currentText(), QStringLiteral("Caisse"));
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 7"));
    const QStringList avant = lignes(m.f);
    m.d->txtMontantTransaction->setText(QStringLiteral("20"));
    m.ok();
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QVERIFY2(m.boites.dernierTexte().contains(QStringLiteral("« Caisse » n'existe plus")),
             qPrintable(m.boites.dernierTexte()));
    QVERIFY(!m.ferme());
    // The refusal covers the whole save; the new amount of 20 is not written either.
    QCOMPARE(lignes(m.f), avant);
}

void TestEdition::echecDEcriture_data() {
    QTest::addColumn<bool>("verrou");  // sinon : connexion en lecture seule
    QTest::addColumn<bool>("suppression");
    QTest::addColumn<QString>("cause");
    QTest::newRow("verrou, modification") << true << false << "verrouillé";
    QTest::newRow("verrou, suppression") << true << true << "verrouillé";
    QTest::newRow("lecture seule, modification") << false << false << "lecture seule";
    QTest::newRow("lecture seule, suppression") << false << true << "lecture seule";
}

void TestEdition::echecDEcriture() {
    QFETCH(bool, verrou);
    QFETCH(bool, suppression);
    QFETCH(QString, cause);
    Montage m;
    const int cle = m.ajouter("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    const QStringList avant = lignes(m.f);
    QVERIFY(m.ouvrir(cle));
    frmModifierTransaction &d = *m.d;
    d.txtMontantTransaction->setText(QStringLiteral("20"));
    d.txtDetailsTransaction->setPlainText(QStringLiteral("tapé à la main"));
    d.chkDelTransaction->setChecked(suppression);
    // Answering yes lets the deletion go as far as the write, which is where it has to fail.
    m.boites.reponseOui = true;

    // Un autre programme tient le fichier en écriture, ou la connexion ne peut plus écrire.
    std::unique_ptr<Base> autre;
    if (verrou) {
        autre = std::make_unique<Base>(m.f.chemin());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything. The
        // dialog's own write then finds the file locked.
        autre->executer(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // query_only applies to this one connection, so lignes() and champ() are not affected by
        // it.
        m.bd.base().executer(QStringLiteral("PRAGMA query_only = 1"));
    }
    m.ok();
    // The last box is examined because a deletion shows its confirmation before the error.
    QCOMPARE(m.boites.boites.back().titre, QStringLiteral("Erreur"));
    QCOMPARE(m.boites.boites.back().icone, BoitesMessages::Icone::Avertissement);
    QVERIFY2(m.boites.dernierTexte().contains(cause), qPrintable(m.boites.dernierTexte()));
    // Le dialogue reste ouvert avec ce qui a été tapé ; rien n'est écrit.
    QVERIFY(!m.ferme());
    QCOMPARE(d.txtMontantTransaction->text(), QStringLiteral("20"));
    QCOMPARE(d.txtDetailsTransaction->toPlainText(), QStringLiteral("tapé à la main"));
    // The lock or the read-only setting has to be lifted before the second attempt below.
    if (autre) autre->executer(QStringLiteral("ROLLBACK"));
    else m.bd.base().executer(QStringLiteral("PRAGMA query_only = 0"));
    QCOMPARE(lignes(m.f), avant);

    // Le programme continue : un nouvel essai passe.
    const auto nbBoites = m.boites.boites.size();
    m.ok();
    QVERIFY(m.ferme());
    // A modification that succeeds adds no box; a deletion asks for confirmation again and adds
    // one.
    QCOMPARE(m.boites.boites.size(), nbBoites + (suppression ? 1 : 0));  // la confirmation, de nouveau
    QCOMPARE(champ(m.f, cle, "MontantTransaction"), suppression ? QStringLiteral("<absente>") : QStringLiteral("20.0"));
}

void TestEdition::routeComplete() {
    FichierTest f;
    remplir(f);
    // The three transactions belong to Banque, the account shown first. Only this one is a
    // deposit, so the total starts at 12,5 and becomes 20 once its amount is changed.
    f.transaction("2009-05-11", kDepot, 12.5, 5, 2, "Paie");
    f.transaction("2009-05-12", kRetrait, 40, 5, 4, "Épicerie");
    f.transaction("2009-04-01", kRetrait, 800, 5, 9, "Loyer");
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    QCOMPARE(principale.cboCompte->currentText(), QStringLiteral("Banque"));
    QCOMPARE(principale.lblTotalDepots->text(), QStringLiteral("12,5"));
    principale.mnuListerTransactions_Click();
    frmTransactions *liste = principale.fenetreListe();
    QVERIFY(QTest::qWaitForWindowExposed(liste));
    const int r = ligneDe(*liste, QStringLiteral("Paie"));
    QVERIFY(r >= 0);

    // Le dialogue est modal pour toute l'application : un clic dans la fenêtre principale
    // ne fait rien (sans dialogue, le même clic donne la boîte « montant de 0$ »).
    const QPoint ajouter = principale.cmdAjouterTransaction->mapTo(&principale,
                                                                   principale.cmdAjouterTransaction->rect().center());
    // The click is sent to the window and not to the button, so Qt applies its modal rules as for
    // a real mouse. This first click, without a dialog, proves that the point hits the button;
    // otherwise the silence later would prove nothing.
    QTest::mouseClick(principale.windowHandle(), Qt::LeftButton, {}, ajouter);
    QCOMPARE(boites.boites.size(), std::size_t(1));
    // The box from the trial click is removed so that the later checks for "no box" start from
    // zero.
    boites.boites.clear();

    // The watcher must exist before the double-click, because the checks have to run while the
    // modal dialog is open.
    Surveillant s([&](frmModifierTransaction &d) {
        QCOMPARE(d.txtMontantTransaction->text(), QStringLiteral("12,5"));
        QTest::mouseClick(principale.windowHandle(), Qt::LeftButton, {}, ajouter);
        QVERIFY(boites.boites.empty());
        d.txtMontantTransaction->setText(QStringLiteral("20"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(!d.isVisible());
    });
    doubleCliquer(liste->lstResultats, r);
    // If the dialog never opened, the checks inside the watcher would be skipped without failing;
    // this count catches that.
    QCOMPARE(s.ouvertures, 1);
    QVERIFY(boites.boites.empty());
    // La liste montre la modification aussitôt, la ligne modifiée toujours choisie…
    const int apres = ligneDe(*liste, QStringLiteral("Paie"));
    QCOMPARE(liste->modele()->data(liste->modele()->index(apres, ModeleTransactions::ColMontant)).toString(),
             QStringLiteral("20$"));
    // The reported position starts at 1 while model rows start at 0, so row 0 is position 1.
    QCOMPARE(liste->positionSelectionnee(), apres + 1);
    // … le résumé de la fenêtre principale attend la fermeture de la liste.
    QCOMPARE(principale.lblTotalDepots->text(), QStringLiteral("12,5"));
    QTest::mouseClick(liste->cmdFermer, Qt::LeftButton);
    QCOMPARE(principale.lblTotalDepots->text(), QStringLiteral("20"));

    // Rouverte, la liste recharge le dialogue à neuf à chaque double-clic.
    principale.mnuListerTransactions_Click();
    // The window is fetched again after reopening instead of keeping the earlier pointer.
    liste = principale.fenetreListe();
    // If the selectors were filled again without being emptied, the second pass would find 6
    // accounts and 10 categories instead of 3 and 5.
    for (int fois = 0; fois < 2; ++fois) {
        int comptes = 0, categories = 0;
        Surveillant t([&](frmModifierTransaction &d) {
            comptes = d.cboCompte->count();
            categories = d.cboCategorie->count();
        });
        doubleCliquer(liste->lstResultats, 0);
        QCOMPARE(t.ouvertures, 1);
        QCOMPARE(comptes, 3);
        QCOMPARE(categories, 5);
    }
    principale.close();
}

void TestEdition::comptesChangesPendantLExecution() {
    FichierTest f;
    remplir(f);
    f.transaction("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    // The main window reads its three accounts here, before the fourth is added, and keeps showing
    // that list.
    QVERIFY(principale.Form_Load());
    principale.show();
    // Un autre programme ajoute un compte qui se classe en tête.
    f.compte(11, QStringLiteral("Avoirs"));

    principale.mnuListerTransactions_Click();
    frmTransactions *liste = principale.fenetreListe();
    Surveillant s([&](frmModifierTransaction &d) {
        // The dialog reads the file afresh: Avoirs 0, Banque 1, Caisse 2, Épargne 3. In the main
        // window Caisse is still at index 1.
        QCOMPARE(d.cboCompte->count(), 4);
        QCOMPARE(d.cboCompte->currentText(), QStringLiteral("Caisse"));
        d.cboCompte->setCurrentIndex(3);  // Épargne
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(liste->lstResultats, 0);
    QCOMPARE(s.ouvertures, 1);
    QCOMPARE(liste->modele()->data(liste->modele()->index(0, ModeleTransactions::ColCompte)).toString(),
             QStringLiteral("Épargne"));
    // Index 3 in the dialog is Épargne, id 3; the main window's list has no index 3.
    QCOMPARE(champ(f, 1, "idCompte"), QStringLiteral("3"));

    // La fenêtre principale enregistre toujours le compte qu'elle affiche.
    principale.cboCompte->setCurrentIndex(1);
    QCOMPARE(principale.cboCompte->currentText(), QStringLiteral("Caisse"));
    principale.txtDateTransaction->setText(QStringLiteral("2009-06-01"));
    principale.txtMontantTransaction->setText(QStringLiteral("5"));
    principale.cboCategorie->setCurrentIndex(3);  // Salaire
    principale.cmdAjouterTransaction_Click();
    QCOMPARE(boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(champ(f, 2, "idCompte"), QStringLiteral("7"));
    // Index 3 counts the blank entry, then Épicerie, Loyer and Salaire, whose id is 2.
    QCOMPARE(champ(f, 2, "idCategorie"), QStringLiteral("2"));
    principale.close();
}

void TestEdition::echecDansLaListeNeRafraichitPas() {
    FichierTest f;
    remplir(f);
    f.transaction("2009-05-11", kDepot, 12.5, 7, 2, "Paie");
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    // The list is built without a main window, so its last argument is a function that does
    // nothing.
    frmTransactions liste(bd, boites, [] {});
    liste.show();
    liste.Form_Load();
    QCOMPARE(liste.modele()->rowCount(), 1);

    // Échec d'écriture : le dialogue reste ouvert, puis Annuler ; la liste n'est pas refaite.
    Surveillant s([&](frmModifierTransaction &d) {
        // This row is a marker: the list holds one row, and it would show two if it were reloaded.
        f.transaction("2009-05-12", kDepot, 1, 7, 0, "ajoutée ailleurs");
        bd.base().executer(QStringLiteral("PRAGMA query_only = 1"));
        d.txtMontantTransaction->setText(QStringLiteral("20"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(boites.boites.size(), std::size_t(1));
        // Writing is allowed again before Annuler, so that the rest of the test can delete a row.
        bd.base().executer(QStringLiteral("PRAGMA query_only = 0"));
        QTest::mouseClick(d.cmdAnnuler, Qt::LeftButton);
    });
    doubleCliquer(liste.lstResultats, 0);
    QCOMPARE(s.ouvertures, 1);
    // Still one row although the file now has two, so the list was not refreshed after Annuler.
    QCOMPARE(liste.modele()->rowCount(), 1);
    QCOMPARE(champ(f, 1, "MontantTransaction"), QStringLiteral("12.5"));

    // Non à la suppression : la liste est refaite quand même.
    boites.reponseOui = false;
    Surveillant t([&](frmModifierTransaction &d) {
        d.chkDelTransaction->setChecked(true);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(liste.lstResultats, 0);
    QCOMPARE(t.ouvertures, 1);
    // The marker row appears at last, which shows that the list was reloaded; the file still holds
    // both rows.
    QCOMPARE(liste.modele()->rowCount(), 2);
    QCOMPARE(f.nbLignes(), 2);

    // Oui : la ligne supprimée n'est plus listée.
    boites.reponseOui = true;
    // After the reload the list has two rows and their order may have changed, so the row to
    // delete is looked up.
    const int r = ligneDe(liste, QStringLiteral("Paie"));
    Surveillant u([&](frmModifierTransaction &d) {
        d.chkDelTransaction->setChecked(true);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(liste.lstResultats, r);
    QCOMPARE(u.ouvertures, 1);
    // What remains is the row added from outside, and the label's count of 1 must agree with it.
    QCOMPARE(liste.modele()->rowCount(), 1);
    QCOMPARE(ligneDe(liste, QStringLiteral("Paie")), -1);
    QCOMPARE(liste.lblNbTransactions->text(), QStringLiteral("1 transactions trouvées."));
}

// Creates the QApplication that the widgets need and runs the test class. The include below is
// required because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestEdition)
#include "tst_edition.moc"
