// SPDX-License-Identifier: GPL-3.0-or-later
// Virements dans les fenêtres : « Virement vers : » de la fenêtre principale, le dialogue de
// modification d'une moitié de virement et sa question de suppression, « Lier en virement… »
// de la liste.
#include "aide_tests.h"
#include "boites_notees.h"
#include "aide_fenetres.h"
#include "frmGraphiques.h"
#include "frmKesmar.h"
#include "frmImporterReleve.h"
#include "frmLierVirement.h"
#include "lecteurs.h"
#include "releves.h"
#include "frmModifierPeriodique.h"
#include "frmPeriodiques.h"
#include "periodiques.h"
#include "frmRecherche.h"
#include "modeleRecherche.h"
#include "frmTransactions.h"
#include "modeleTransactions.h"
#include "frmModifierTransaction.h"
#include "rapprochement.h"
#include "virements.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <QTreeWidget>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Comptes triés : « chèques » (3), « Épargne » (7), « Visa » (9) ; catégorie « Épargne » (2).
struct Montage {
    // Declaration order matters: bd takes the path of f, and w works on bd and boites by
    // reference. Members are destroyed in reverse, so the window goes first, then the boxes and
    // the database, and the test file last.
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmKesmar> w;

    // The accounts are inserted out of order (7, 3, 9) so that a sorted selector can be told from
    // one in insertion order. The two deposits take keys 1 and 2 and give a total of 100 + 1000 =
    // 1100, the base figure of the totals expected in ajout_data.
    Montage() {
        f.compte(7, QStringLiteral("Épargne"));
        f.compte(3, QStringLiteral("chèques"));
        f.compte(9, QStringLiteral("Visa"));
        f.categorie(2, QStringLiteral("Épargne"));
        f.transaction("2009-01-10", kDepot, 100, 3);
        f.transaction("2008-05-01", kDepot, 1000, 7);
    }
    // Kept apart from the constructor because several tests need the data without the main window;
    // those open the database themselves with OuvrirBase.
    void demarrer() {
        w = std::make_unique<frmKesmar>(bd, boites);
        QVERIFY(w->Form_Load());
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    // Reads the rows added after the two of the constructor, hence IndexTransaction > 2, as one
    // text per row. It opens its own connection to the file, so it sees what was really written
    // and not what a window holds in memory.
    QStringList lignes() const {
        Base b(f.chemin());
        // quote() turns a missing category into the text NULL; without it, || with a NULL would
        // make the whole row NULL. Amounts come out as SQLite writes them, with a point: 40.5, or
        // 55.0 for a whole amount.
        Instruction i(b, QStringLiteral("SELECT DateTransaction || '|' || DetailsTransaction || '|' || TypeTransaction || "
                                        "'|' || MontantTransaction || '|' || idCompte || '|' || quote(idCategorie) "
                                        "FROM Transactions WHERE IndexTransaction > 2 ORDER BY IndexTransaction"));
        QStringList r;
        while (i.step()) r << i.texte(0);
        return r;
    }
};

// Le contrôle suivant pour Tab (ceux qui ne prennent pas le focus sont sautés).
QWidget *suivantTab(QWidget *w) {
    // The focus chain is a ring, so the walk ends at the latest back on w, which is then returned
    // itself. Only the focus policy is looked at: a disabled control still counts, which
    // periodiqueVirement relies on.
    QWidget *c = w->nextInFocusChain();
    while (c != w && !(c->focusPolicy() & Qt::TabFocus)) c = c->nextInFocusChain();
    return c;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot named X_data fills the table
// for X, which then runs once per row; init and cleanup surround each of these runs, and every run
// builds its own Montage.
class TestFenetreVirements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }
    // The tests type and expect amounts with a decimal comma ("40,5"), so the French locale has to
    // be the default before a window is built. cleanup puts the C locale back.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void selecteurAuDemarrage();
    void placeDansLeCadre();
    void ordreDeTabulation();
    void ajout_data();
    void ajout();
    void comptesRelusGardentLeChoix();
    void dialogueMontreLeVirement();
    void dialogueModifie_data();
    void dialogueModifie();
    void dialogueSupprime_data();
    void dialogueSupprime();
    void dialogueAutreCoteRapproche();
    void boiteAPlusieursBoutons_data();
    void boiteAPlusieursBoutons();
    void lierDepuisLaListe_data();
    void lierDepuisLaListe();
    void noteSousLesGraphiques_data();
    void noteSousLesGraphiques();
    void rechercheDesVirements();
    void periodiqueVirement_data();
    void periodiqueVirement();
    void releveProposeUnVirement_data();
    void releveProposeUnVirement();
};

void TestFenetreVirements::selecteurAuDemarrage() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    QCOMPARE(w.Label19->text(), QStringLiteral("Virement vers :"));
    // Vide par défaut, puis tous les comptes dans l'ordre du sélecteur des comptes.
    QCOMPARE(w.cboVirementVers->currentIndex(), 0);
    QCOMPARE(w.cboVirementVers->currentText(), QString());
    QStringList noms;
    for (int k = 1; k < w.cboVirementVers->count(); ++k) noms << w.cboVirementVers->itemText(k);
    // This order is neither that of insertion (Épargne first) nor that of character codes, where
    // the capital V of Visa would come before the small c of chèques and É would come last.
    QCOMPARE(noms, (QStringList{"chèques", "Épargne", "Visa"}));
    // Actif seulement pendant que « Retrait » est choisi.
    QVERIFY(!w.cboVirementVers->isEnabled());
    // Both radio buttons are clicked in turn, so the selector is seen to become active and then
    // inactive again, its label with it.
    w.optRetrait->click();
    QVERIFY(w.cboVirementVers->isEnabled());
    QVERIFY(w.Label19->isEnabled());
    w.optDepot->click();
    QVERIFY(!w.cboVirementVers->isEnabled());
    QVERIFY(!w.Label19->isEnabled());
}

// Sur la ligne du bouton, à sa gauche, sans rien recouvrir ; le texte tient.
void TestFenetreVirements::placeDansLeCadre() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    const QRect bouton = w.cmdAjouterTransaction->geometry();
    const QRect etiquette = w.Label19->geometry(), selecteur = w.cboVirementVers->geometry();
    // geometry() is relative to the parent widget. The comparisons below only mean something
    // because the label and the selector share Frame1 as parent.
    QCOMPARE(w.Label19->parentWidget(), w.Frame1);
    QCOMPARE(w.cboVirementVers->parentWidget(), w.Frame1);
    QCOMPARE(etiquette.left(), w.Label18->geometry().left());
    // Up to 10 pixels narrower than the account selector is accepted, since both have to show the
    // same account names.
    QVERIFY(selecteur.width() >= w.cboCompte->width() - 10);
    QVERIFY(etiquette.right() < selecteur.left());
    QVERIFY(selecteur.right() < bouton.left());
    QCOMPARE(selecteur.center().y(), bouton.center().y());
    QCOMPARE(etiquette.center().y(), bouton.center().y());
    QVERIFY(selecteur.top() > w.cboCategorie->geometry().bottom());
    // sizeHint() is the width the text asks for; a label narrower than that would cut it. The
    // second argument prints the width asked for when the check fails.
    QVERIFY2(w.Label19->sizeHint().width() <= etiquette.width(), qPrintable(QString::number(w.Label19->sizeHint().width())));
    QVERIFY(w.Frame1->contentsRect().contains(selecteur));
}

void TestFenetreVirements::ordreDeTabulation() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    // The date field stands at both ends, so the list also checks that the ring closes: nine
    // different controls, then the first again, ten entries in all.
    const QList<QWidget *> attendu = {w.txtDateTransaction,    w.txtDetailsTransaction, w.optDepot,
                                      w.optRetrait,            w.txtMontantTransaction, w.cmdAjouterTransaction,
                                      w.cboCompte,             w.cboCategorie,          w.cboVirementVers,
                                      w.txtDateTransaction};
    QList<QWidget *> vu = {w.txtDateTransaction};
    // Controls that are not in the expected list are stepped over, so adding one elsewhere in the
    // window does not break the test. One lap of the ring adds nine entries to the first, which
    // reaches the ten wanted and ends the loop even when the order is wrong.
    for (QWidget *c = w.txtDateTransaction; vu.size() < attendu.size();) {
        c = c->nextInFocusChain();
        if (attendu.contains(c)) vu << c;
    }
    QCOMPARE(vu, attendu);
}

// « Ajouter » : le retrait et le dépôt liés, ou le refus du même compte ; les deux chiffres suivent.
void TestFenetreVirements::ajout_data() {
    QTest::addColumn<bool>("retrait");
    QTest::addColumn<int>("vers");       // position dans « Virement vers : »
    QTest::addColumn<QString>("boite");  // début du texte de la seule boîte
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QString>("retraits");
    QTest::addColumn<QString>("totalDesComptes");
    // Position 0 of the selector is the blank entry, so 2 is Épargne (account 7). A transfer takes
    // 40.5 from one account and puts it in the other: the withdrawals show 40,5 but the total of
    // the accounts stays at 1100.
    QTest::newRow("vers l'épargne")
        << true << 2 << QStringLiteral("Le virement vers « Épargne » a bien été enregistré")
        << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2", "2009-03-01|Mise de côté|Dépôt|40.5|7|2"}
        << QStringLiteral("40,5") << QStringLiteral("1100");
    // Position 1 is chèques, the account the transaction itself goes in. The refusal must come
    // before any writing: no row, not even the withdrawal alone, and both figures unchanged.
    QTest::newRow("vers le même compte")
        << true << 1 << QStringLiteral("Un virement va d'un compte à un autre : choisissez dans « Virement vers : »")
        << QStringList{} << QStringLiteral("0") << QStringLiteral("1100");
    // With the blank entry it is a plain withdrawal: one row, and 1100 - 40.5 = 1059.5.
    QTest::newRow("sans compte d'arrivée")
        << true << 0 << QStringLiteral("La transaction a bien été enregistrée")
        << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2"} << QStringLiteral("40,5") << QStringLiteral("1059,5");
    // A deposit ignores the account left in the selector: one row in chèques, and 1100 + 40.5 =
    // 1140.5.
    QTest::newRow("dépôt : le compte choisi avant est ignoré")
        << false << 2 << QStringLiteral("La transaction a bien été enregistrée")
        << QStringList{"2009-03-01|Mise de côté|Dépôt|40.5|3|2"} << QStringLiteral("0") << QStringLiteral("1140,5");
}

void TestFenetreVirements::ajout() {
    QFETCH(bool, retrait);
    QFETCH(int, vers);
    QFETCH(QString, boite);
    QFETCH(QStringList, lignes);
    QFETCH(QString, retraits);
    QFETCH(QString, totalDesComptes);
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    w.txtDateTransaction->setText(QStringLiteral("2009-03-01"));
    w.txtDetailsTransaction->setPlainText(QStringLiteral("Mise de côté"));
    w.txtMontantTransaction->setText(QStringLiteral("40,5"));
    w.cboCategorie->setCurrentIndex(1);
    // Retrait comes first because the selector is active only then. For the deposit row the type
    // is changed after the choice, which leaves an account selected in a selector that is now
    // inactive.
    w.optRetrait->click();
    w.cboVirementVers->setCurrentIndex(vers);
    if (!retrait) w.optDepot->click();
    QTest::mouseClick(w.cmdAjouterTransaction, Qt::LeftButton);
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QVERIFY2(m.boites.dernierTexte().startsWith(boite), qPrintable(m.boites.dernierTexte()));
    // A row that expects nothing written is a refusal, so the title of the box follows from the
    // expected rows.
    QCOMPARE(m.boites.boites[0].titre, lignes.isEmpty() ? QStringLiteral("Erreur") : QStringLiteral("Information"));
    QCOMPARE(m.lignes(), lignes);
    QCOMPARE(w.lblTotalRetraits->text(), retraits);
    QCOMPARE(w.lblTotalDesComptes->text(), totalDesComptes);
    // Keys 1 and 2 are taken by the Montage, so the withdrawal gets 3 and the deposit 4. Two
    // matching rows are not enough: this checks that they are linked.
    if (lignes.size() == 2) QCOMPARE(AutreMoitieDe(m.bd, 3)->indexTransaction, std::int64_t(4));
    // Les champs gardent ce qui a été tapé, le compte d'arrivée compris.
    QCOMPARE(w.cboVirementVers->currentIndex(), vers);
}

void TestFenetreVirements::comptesRelusGardentLeChoix() {
    Montage m;
    m.demarrer();
    m.w->cboVirementVers->setCurrentIndex(3);  // Visa
    // The new account sorts first and pushes Visa from position 3 to 4. Keeping the position would
    // silently select Épargne, so the choice has to follow the account. The count is then the
    // blank entry plus four accounts.
    m.f.compte(1, QStringLiteral("Argent liquide"));
    m.w->RemplirSelecteurs();
    QCOMPARE(m.w->cboVirementVers->currentText(), QStringLiteral("Visa"));
    QCOMPARE(m.w->cboVirementVers->count(), 5);
    // When the chosen account no longer exists, the selector falls back to the blank entry, that
    // is to no transfer, and not to a neighbouring account.
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 9"));
    m.w->RemplirSelecteurs();
    QCOMPARE(m.w->cboVirementVers->currentIndex(), 0);
}

namespace {

// Un virement de « chèques » (3) vers « Épargne » (7), clés 3 et 4, et une ligne seule (5).
struct MontageDialogue {
    // m comes before d so that the dialogue, which refers to the database and the boxes of m, is
    // destroyed first.
    Montage m;
    std::unique_ptr<frmModifierTransaction> d;
    // The main window is not started here, so the database is opened explicitly before
    // AjouterVirement writes through it. The order of the two additions fixes the keys the tests
    // use: 3 the withdrawal, 4 the deposit, 5 the transaction on its own.
    MontageDialogue() {
        m.bd.OuvrirBase();
        AjouterVirement(m.bd, QStringLiteral("2009-03-01"), QStringLiteral("Mise de côté"), 40.5, 3, 7, 2);
        m.f.transaction("2009-03-02", kRetrait, 12, 3);
    }
    // The dialogue is not given the key: it finds it in indexTransactionCourante, which must
    // therefore be set before Form_Load. Each call replaces the previous dialogue, so nothing
    // typed earlier is carried over.
    bool ouvrir(int cle) {
        m.bd.indexTransactionCourante = cle;
        d = std::make_unique<frmModifierTransaction>(m.bd, m.boites);
        return d->Form_Load();
    }
};

}  // namespace

void TestFenetreVirements::dialogueMontreLeVirement() {
    MontageDialogue t;
    // Each half names the account of the other one: from the withdrawal in chèques one reads
    // Épargne, and the reverse. Key 5 belongs to no transfer and must show no label.
    for (const auto &[cle, texte] : {std::pair{3, QStringLiteral("Virement avec le compte « Épargne »")},
                                     std::pair{4, QStringLiteral("Virement avec le compte « chèques »")},
                                     std::pair{5, QString()}}) {
        QVERIFY(t.ouvrir(cle));
        // A child widget reports itself visible only once its window is shown, so show() has to
        // come before the check.
        t.d->show();
        QCOMPARE(t.d->lblVirement->isVisible(), !texte.isEmpty());
        if (texte.isEmpty()) continue;
        QCOMPARE(t.d->lblVirement->text(), texte);
        // Sur la ligne des boutons, à leur gauche, dans le dialogue.
        const QRect l = t.d->lblVirement->geometry();
        QVERIFY(l.right() < t.d->cmdAnnuler->geometry().left());
        QVERIFY(l.top() > t.d->Frame1->geometry().bottom());
        QVERIFY(t.d->rect().contains(l));
        // The text may wrap; at the width given to the label, the height it needs must not exceed
        // the height it has.
        QVERIFY2(t.d->lblVirement->heightForWidth(l.width()) <= l.height(), qPrintable(QString::number(t.d->lblVirement->heightForWidth(l.width()))));
    }
}

// OK sur une moitié : les deux lignes changent ensemble, ou un refus qui laisse tout et garde le dialogue.
void TestFenetreVirements::dialogueModifie_data() {
    QTest::addColumn<int>("cle");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<bool>("changerType");
    QTest::addColumn<int>("compte");  // position dans le sélecteur du dialogue (chèques, Épargne, Visa)
    QTest::addColumn<QString>("erreur");
    QTest::addColumn<QStringList>("lignes");
    // The account position is the one already held (Épargne, 1), so only the amount changes. Typed
    // on the deposit, 55 must also reach the withdrawal; row 5 is there to show that other
    // transactions are left alone.
    QTest::newRow("montant du dépôt") << 4 << "55" << false << 1 << QString()
                                      << QStringList{"2009-03-01|Mise de côté|Retrait|55.0|3|2",
                                                     "2009-03-01|Mise de côté|Dépôt|55.0|7|2", "2009-03-02||Retrait|12.0|3|NULL"};
    // The date, details and amount are common to the two halves, but the account belongs to each:
    // the withdrawal moves to Visa (9) and the deposit stays in 7.
    QTest::newRow("retrait vers la carte") << 3 << "40,5" << false << 2 << QString()
                                           << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|9|2",
                                                          "2009-03-01|Mise de côté|Dépôt|40.5|7|2",
                                                          "2009-03-02||Retrait|12.0|3|NULL"};
    // The amount is changed along with the type, so a refusal that came after a partial write
    // would show as 55.0 in one of the rows.
    QTest::newRow("type changé") << 3 << "55" << true << 0 << kRefusTypeVirement
                                 << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2",
                                                "2009-03-01|Mise de côté|Dépôt|40.5|7|2", "2009-03-02||Retrait|12.0|3|NULL"};
    // Position 0 is chèques here, since this selector has no blank entry. The deposit would join
    // its own withdrawal in account 3, which is refused.
    QTest::newRow("dépôt dans le compte du retrait")
        << 4 << "55" << false << 0
        << QStringLiteral("L'autre côté du virement est déjà dans le compte « chèques » : un virement va d'un compte à un autre.")
        << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2", "2009-03-01|Mise de côté|Dépôt|40.5|7|2",
                       "2009-03-02||Retrait|12.0|3|NULL"};
}

void TestFenetreVirements::dialogueModifie() {
    QFETCH(int, cle);
    QFETCH(QString, montant);
    QFETCH(bool, changerType);
    QFETCH(int, compte);
    QFETCH(QString, erreur);
    QFETCH(QStringList, lignes);
    MontageDialogue t;
    QVERIFY(t.ouvrir(cle));
    t.d->txtMontantTransaction->setText(montant);
    // Key 3 is the withdrawal and key 4 the deposit, so this ticks whichever type the row does not
    // have.
    if (changerType) (cle == 3 ? t.d->optDepot : t.d->optRetrait)->setChecked(true);
    t.d->cboCompte->setCurrentIndex(compte);
    t.d->cmdOK_Click();
    QCOMPARE(t.m.lignes(), lignes);
    if (erreur.isEmpty()) {
        QVERIFY(t.m.boites.boites.empty());
        QCOMPARE(t.d->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(t.m.boites.boites.size(), std::size_t(1));
        QCOMPARE(t.m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QCOMPARE(t.m.boites.dernierTexte(), erreur);
        // result() is 0 until the dialogue is accepted, so 0 here shows that the refusal did not
        // go through accept().
        QCOMPARE(t.d->result(), 0);  // le dialogue reste ouvert
    }
}

// « Effacer » sur une moitié : Oui, puis « Les deux », « Celle-ci seulement » ou « Annuler » (le défaut).
void TestFenetreVirements::dialogueSupprime_data() {
    QTest::addColumn<int>("cle");
    QTest::addColumn<bool>("oui");
    QTest::addColumn<int>("choix");  // -1 : le bouton par défaut (Échap)
    QTest::addColumn<QList<int>>("restent");
    QTest::addColumn<bool>("lie");
    // The answer is Non to the first question, so the choice 0 in this row is not used: the second
    // question is not asked.
    QTest::newRow("non") << 3 << false << 0 << QList<int>{3, 4, 5} << true;
    // Les deux takes both halves whichever one the dialogue was opened on; only the separate
    // transaction 5 remains.
    QTest::newRow("les deux, depuis le dépôt") << 4 << true << 0 << QList<int>{5} << false;
    // Deleting one half also ends the link: the remaining half becomes an ordinary transaction,
    // hence false in the last column.
    QTest::newRow("celle-ci seulement, le retrait") << 3 << true << 1 << QList<int>{4, 5} << false;
    QTest::newRow("celle-ci seulement, le dépôt") << 4 << true << 1 << QList<int>{3, 5} << false;
    QTest::newRow("annuler") << 3 << true << 2 << QList<int>{3, 4, 5} << true;
    QTest::newRow("échap") << 4 << true << -1 << QList<int>{3, 4, 5} << true;
}

void TestFenetreVirements::dialogueSupprime() {
    QFETCH(int, cle);
    QFETCH(bool, oui);
    QFETCH(int, choix);
    QFETCH(QList<int>, restent);
    QFETCH(bool, lie);
    MontageDialogue t;
    QVERIFY(t.ouvrir(cle));
    // With this box ticked, OK deletes instead of saving. The two prepared answers serve two
    // different questions: reponseOui the yes or no, reponseChoix the one with several buttons.
    t.d->chkDelTransaction->setChecked(true);
    t.m.boites.reponseOui = oui;
    t.m.boites.reponseChoix = choix;
    t.d->cmdOK_Click();
    QList<int> vues;
    {
        // A separate connection, limited to this block so that the statement and the connection
        // are gone before the checks below read through bd.
        Base b(t.m.f.chemin());
        Instruction i(b, QStringLiteral("SELECT IndexTransaction FROM Transactions WHERE IndexTransaction > 2 ORDER BY 1"));
        while (i.step()) vues << static_cast<int>(i.entier(0));
    }
    QCOMPARE(vues, restent);
    QCOMPARE(AutreMoitieDe(t.m.bd, 3).has_value(), lie);
    // One box for the yes or no, and the one with several buttons only after Oui.
    QCOMPARE(t.m.boites.boites.size(), std::size_t(oui ? 2 : 1));
    if (oui) {
        const auto &b = t.m.boites.boites[1];
        QCOMPARE(b.titre, QStringLiteral("Confirmation"));
        QCOMPARE(b.icone, BoitesMessages::Icone::Question);
        QVERIFY2(b.texte.startsWith(QStringLiteral("Cette transaction est la moitié d'un virement avec le compte « %1 »")
                                        .arg(cle == 3 ? QStringLiteral("Épargne") : QStringLiteral("chèques"))),
                 qPrintable(b.texte));
        QCOMPARE(t.m.boites.derniersBoutons, (QStringList{"Les deux", "Celle-ci seulement", "Annuler"}));
        // The default is position 2, Annuler, so a key pressed too quickly deletes nothing.
        QCOMPARE(t.m.boites.dernierDefaut, 2);
    }
    QCOMPARE(t.d->result(), int(QDialog::Accepted));  // le dialogue se ferme et la liste est refaite
}

// L'autre côté rapproché : la question du rapprochement avant de le changer ou de le supprimer.
void TestFenetreVirements::dialogueAutreCoteRapproche() {
    MontageDialogue t;
    // Reconciles account 7 only, with all its listed rows ticked. The balance given is the very
    // sum of the ticked rows, so the reconciliation starts out balanced. The deposit (key 4)
    // belongs to it; the withdrawal (key 3) does not.
    Pointage p(LirePointage(t.m.bd.base(), 7));
    p.fixerDate(QStringLiteral("2009-03-31"));
    for (std::size_t k = 0; k < p.nbListees(); ++k) p.pointer(k, true);
    TerminerRapprochement(t.m.bd.base(), 7, QStringLiteral("2009-03-31"), *p.soldePointe(), p.soldeDepart(), p.lignes(),
                          p.nbListees());
    const QStringList avant = t.m.lignes();
    // Opened on the half that is not reconciled: the question can only come from the other side,
    // which the change of amount would alter too.
    QVERIFY(t.ouvrir(3));
    t.d->txtMontantTransaction->setText(QStringLiteral("41"));
    t.m.boites.reponseOui = false;
    t.d->cmdOK_Click();
    QCOMPARE(t.m.lignes(), avant);
    QCOMPARE(t.m.boites.boites.size(), std::size_t(1));
    QVERIFY2(t.m.boites.dernierTexte().startsWith(QStringLiteral("L'autre côté de ce virement (compte « Épargne ») fait "
                                                                 "partie du rapprochement du 2009-03-31")),
             qPrintable(t.m.boites.dernierTexte()));
    // The same dialogue is used again, since Non left it open with 41 still typed.
    t.m.boites.reponseOui = true;
    t.d->cmdOK_Click();
    // lignes() starts at key 3, so position 1 is key 4, the reconciled deposit, changed although
    // the dialogue was on the withdrawal.
    QCOMPARE(t.m.lignes()[1], QStringLiteral("2009-03-01|Mise de côté|Dépôt|41.0|7|2"));
    // Going from 40.5 to 41 alters the sum that was reconciled, so it may no longer be marked as
    // balanced.
    QVERIFY(!RapprochementDeTransaction(t.m.bd.base(), 4)->marqueEquilibre);
    // « Les deux » supprimé : la même question, « Non » ne supprime rien.
    QVERIFY(t.ouvrir(3));
    t.d->chkDelTransaction->setChecked(true);
    // Emptied so that the count below covers the deletion alone.
    t.m.boites.boites.clear();
    t.m.boites.reponseChoix = 0;
    int questions = 0;
    // Answers Oui the first time and Non afterwards. The deletion is thus confirmed, Les deux is
    // chosen, and the question about the reconciliation is refused: three boxes.
    t.m.boites.pendantQuestion = [&] { t.m.boites.reponseOui = ++questions == 1; };
    t.d->cmdOK_Click();
    QCOMPARE(t.m.boites.boites.size(), std::size_t(3));
    // Two rows from the Montage and three from MontageDialogue: neither half was deleted, not even
    // the one that is not reconciled.
    QCOMPARE(t.m.f.nbLignes(), 5);
    QCOMPARE(t.d->result(), 0);
}

// La vraie boîte : les boutons dans l'ordre, le défaut, Échap qui le donne.
void TestFenetreVirements::boiteAPlusieursBoutons_data() {
    QTest::addColumn<int>("touche");   // 0 : clic sur le bouton « appuye »
    QTest::addColumn<int>("appuye");
    QTest::addColumn<int>("attendu");
    // Position 2 is Annuler, the default given to Choisir. Escape must return it as if the button
    // had been pressed; the -1 is not used when a key is given.
    QTest::newRow("échap") << int(Qt::Key_Escape) << -1 << 2;
    QTest::newRow("entrée sur le défaut") << int(Qt::Key_Return) << -1 << 2;
    QTest::newRow("les deux") << 0 << 0 << 0;
    QTest::newRow("celle-ci seulement") << 0 << 1 << 1;
}

void TestFenetreVirements::boiteAPlusieursBoutons() {
    QFETCH(int, touche);
    QFETCH(int, appuye);
    QFETCH(int, attendu);
    BoitesQt boites;
    QStringList vus;
    QString defaut;
    QTimer minuteur;
    minuteur.setInterval(5);
    // Choisir does not return before the box is answered, so the answer has to come from a timer
    // that fires inside the event loop of the box. It tries every 5 ms until the message box is
    // the active modal window.
    QObject::connect(&minuteur, &QTimer::timeout, [&] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b) return;
        // Stopped before acting: another tick would add the labels to vus a second time and answer
        // again.
        minuteur.stop();
        for (QAbstractButton *x : b->buttons()) vus << x->text();
        defaut = b->defaultButton() ? b->defaultButton()->text() : QString();
        if (touche) QTest::keyClick(b, Qt::Key(touche));
        else b->buttons()[appuye]->click();
    });
    minuteur.start();
    const QStringList boutons{"Les deux", "Celle-ci seulement", "Annuler"};
    QCOMPARE(boites.Choisir(nullptr, QStringLiteral("Confirmation"), QStringLiteral("?"), boutons, 2), attendu);
    // Both lists are sorted, so the comparison is about which labels the box offers and not about
    // where they stand.
    vus.sort();
    QStringList tries = boutons;
    tries.sort();
    QCOMPARE(vus, tries);
    QCOMPARE(defaut, QStringLiteral("Annuler"));
}

// Clic droit « Lier en virement… » : les propositions, la plus proche d'abord ; « Lier » n'écrit que le lien.
void TestFenetreVirements::lierDepuisLaListe_data() {
    QTest::addColumn<QString>("details");  // la ligne sur laquelle le menu est ouvert
    QTest::addColumn<int>("choisie");      // -1 : « Annuler »
    QTest::addColumn<QStringList>("proposees");
    QTest::addColumn<QStringList>("liens");
    QTest::addColumn<QString>("boite");    // sans dialogue : la boîte montrée
    // The withdrawal dates from 5 March: the Visa deposit is one day away and the Épargne deposit
    // four, so Visa comes first although it was added last. The line break in its details appears
    // as a space.
    const QStringList depuisRetrait{"2009-03-04|Visa|20,00 $|paiement carte", "2009-03-01|Épargne|20,00 $|épargne"};
    QTest::newRow("le plus proche") << "retrait" << 0 << depuisRetrait << QStringList{"3→6"} << QString();
    QTest::newRow("le second") << "retrait" << 1 << depuisRetrait << QStringList{"3→4"} << QString();
    QTest::newRow("annuler") << "retrait" << -1 << depuisRetrait << QStringList{} << QString();
    // Seen from the deposit, the only candidate is the withdrawal; the Visa deposit has the same
    // amount but the same type. The link is still written from withdrawal to deposit, 3→4.
    QTest::newRow("depuis le dépôt") << "épargne" << 0 << QStringList{"2009-03-05|chèques|20,00 $|retrait"}
                                     << QStringList{"3→4"} << QString();
    // No deposit of 7,25 exists, so no dialogue opens. The box states what was looked for: the
    // opposite type, the same amount, the number of days and the date.
    QTest::newRow("rien à proposer") << "seule" << 0 << QStringList{} << QStringList{}
                                     << QStringLiteral("Aucune transaction d'un autre compte ne peut former un virement "
                                                       "avec celle-ci (un dépôt de 7,25 $, à 5 jours au plus du "
                                                       "2009-03-20, pas encore lié).");
}

void TestFenetreVirements::lierDepuisLaListe() {
    QFETCH(QString, details);
    QFETCH(int, choisie);
    QFETCH(QStringList, proposees);
    QFETCH(QStringList, liens);
    QFETCH(QString, boite);
    Montage m;
    m.f.transaction("2009-03-05", kRetrait, 20, 3, 0, QStringLiteral("retrait"));       // 3
    m.f.transaction("2009-03-01", kDepot, 20, 7, 0, QStringLiteral("épargne"));         // 4
    m.f.transaction("2009-03-20", kRetrait, 7.25, 3, 0, QStringLiteral("seule"));       // 5
    m.f.transaction("2009-03-04", kDepot, 20, 9, 0, QStringLiteral("paiement\ncarte")); // 6
    QVERIFY(m.bd.OuvrirBase());
    frmTransactions liste(m.bd, m.boites, {});
    liste.show();
    liste.Form_Load();
    QCOMPARE(liste.mnuLierVirement->text(), QStringLiteral("Lier en virement…"));
    QCOMPARE(liste.lstResultats->contextMenuPolicy(), Qt::CustomContextMenu);
    // Positions start at 1 in the calls below, whereas the rows of the model start at 0; 0
    // therefore means that the details were not found.
    int position = 0;
    for (int r = 0; r < liste.modele()->rowCount(); ++r)
        if (liste.modele()->index(r, 4).data().toString() == details) position = r + 1;
    QVERIFY(position > 0);
    QStringList vues;
    // Has to exist before LierEnVirement, because the dialogue is read and answered while that
    // call is still running.
    SurveillantDe<frmLierVirement> surveillant([&](frmLierVirement &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Lier en virement"));
        for (int k = 0; k < d.lstPropositions->topLevelItemCount(); ++k) {
            QStringList c;
            for (int col = 0; col < 4; ++col) c << d.lstPropositions->topLevelItem(k)->text(col);
            // French formatting may put no-break spaces, narrow (202f) or normal (a0), in amounts.
            // They are replaced by ordinary ones so that the expected texts can be typed plainly.
            vues << c.join(u'|').replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' ');
        }
        if (choisie < 0) {
            d.cmdAnnuler->click();
            return;
        }
        d.lstPropositions->setCurrentItem(d.lstPropositions->topLevelItem(choisie));
        d.cmdLier->click();
    });
    liste.PreparerMenuLigne(position);
    // The menu offers only one of its two entries, linking or unlinking, depending on the state of
    // the row; PreparerMenuLigne must therefore run again after a link is made.
    QVERIFY(liste.mnuLierVirement->isVisible() && !liste.mnuDelierVirement->isVisible());
    liste.LierEnVirement(position);
    QCOMPARE(vues, proposees);
    QStringList vusLiens;
    for (const VirementLu &v : LireVirements(m.bd)) vusLiens << QStringLiteral("%1→%2").arg(v.indexRetrait).arg(v.indexDepot);
    QCOMPARE(vusLiens, liens);
    // Still the two rows of the Montage and the four added here: linking creates no transaction.
    QCOMPARE(m.f.nbLignes(), 6);
    QCOMPARE(surveillant.ouvertures, boite.isEmpty() ? 1 : 0);
    if (!boite.isEmpty()) {
        QCOMPARE(m.boites.dernierTexte().replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' '), boite);
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Information"));
    }
    // Liée, la ligne se délie par le même menu ; les deux transactions restent.
    if (liens.isEmpty()) return;
    liste.PreparerMenuLigne(position);
    QVERIFY(!liste.mnuLierVirement->isVisible() && liste.mnuDelierVirement->isVisible());
    QCOMPARE(liste.mnuDelierVirement->text(), QStringLiteral("Délier le virement"));
    liste.DelierVirementDe(position);
    QVERIFY(LireVirements(m.bd).empty());
    QCOMPARE(m.f.nbLignes(), 6);
}

// Sous « Par mois » et « Par catégorie » : combien de lignes de virements sont laissées de côté.
void TestFenetreVirements::noteSousLesGraphiques_data() {
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("idCompte");
    QTest::addColumn<QString>("texte");
    const QString note = QStringLiteral("Les virements entre comptes ne sont ni des recettes ni des dépenses : %1.");
    // Account 0 stands for all the accounts, so both halves are left out and the note is in the
    // plural.
    QTest::newRow("par mois, tous") << int(frmGraphiques::OngletParMois) << 0
                                    << note.arg(QStringLiteral("2 transactions laissées de côté"));
    // The half held by Épargne is a deposit and gives no note under Par catégorie, while the
    // withdrawal in chèques, in the next row, counts for one.
    QTest::newRow("par catégorie, épargne") << int(frmGraphiques::OngletParCategorie) << 7 << QString();
    QTest::newRow("par catégorie, chèques") << int(frmGraphiques::OngletParCategorie) << 3
                                            << note.arg(QStringLiteral("1 transaction laissée de côté"));
    QTest::newRow("solde : rien") << int(frmGraphiques::OngletSolde) << 0 << QString();
}

void TestFenetreVirements::noteSousLesGraphiques() {
    QFETCH(int, onglet);
    QFETCH(int, idCompte);
    QFETCH(QString, texte);
    Montage m;
    QVERIFY(m.bd.OuvrirBase());
    AjouterVirement(m.bd, QStringLiteral("2009-03-01"), QString(), 40.5, 3, 7, 2);
    frmGraphiques g(m.bd, m.boites, [](QWidget *, const QString &) { return QString(); });
    g.show();
    g.tabGraphiques->setCurrentIndex(onglet);
    // Chosen by account id rather than by position, so the order of the selector does not matter.
    // The year is set to 2009, that of the transfer.
    g.cboCompte->setCurrentIndex(g.cboCompte->findData(idCompte));
    g.cboAnnee->setCurrentIndex(g.cboAnnee->findText(QStringLiteral("2009")));
    g.Actualiser();
    QCOMPARE(g.pages[static_cast<std::size_t>(onglet)].lblEcartees->text(), texte);
}

// La case « Virements seulement » de la recherche, après la catégorie dans l'ordre de tabulation.
void TestFenetreVirements::rechercheDesVirements() {
    Montage m;
    m.demarrer();
    // Written before the search window is opened. The two deposits of the Montage belong to no
    // transfer and serve to show that the box filters them out.
    AjouterVirement(m.bd, QStringLiteral("2009-03-01"), QStringLiteral("Mise de côté"), 40.5, 3, 7, 2);
    m.w->mnuRechercher->trigger();
    frmRecherche *r = m.w->fenetreRecherche();
    QVERIFY(r);
    QCOMPARE(r->chkVirements->text(), QStringLiteral("&Virements seulement"));
    QVERIFY(r->chkVirements->geometry().left() > r->cboCategorie->geometry().right());
    QVERIFY(r->rect().contains(r->chkVirements->geometry()));
    QVERIFY(r->chkVirements->sizeHint().width() <= r->chkVirements->width());
    // QCOMPARE wants the same type on both sides, hence the conversion to QWidget.
    QCOMPARE(suivantTab(r->cboCategorie), static_cast<QWidget *>(r->chkVirements));
    r->chkVirements->setChecked(true);
    // The results may arrive after the click, so the comparison is repeated while events are
    // processed. The two rows are the two halves of the transfer.
    QTRY_COMPARE(r->modele()->rowCount(), 2);
    // The box stays ticked while a word is added that is in neither half. Reaching 0 shows that
    // the criteria narrow each other; if one of them were enough, the two halves would remain.
    r->txtMots->setText(QStringLiteral("rien"));
    QTRY_COMPARE(r->modele()->rowCount(), 0);
}

// « Virement vers : » de l'éditeur des opérations périodiques : retrait seulement, un autre compte.
void TestFenetreVirements::periodiqueVirement_data() {
    QTest::addColumn<bool>("retrait");
    QTest::addColumn<int>("vers");  // position dans « Virement vers : »
    QTest::addColumn<int>("attendu");  // idCompteVers enregistré ; -1 : refus
    // Position 2 is Épargne, saved as account 7. A saved 0 means that the operation has no arrival
    // account.
    QTest::newRow("vers l'épargne") << true << 2 << 7;
    QTest::newRow("sans compte d'arrivée") << true << 0 << 0;
    QTest::newRow("vers le même compte") << true << 1 << -1;
    QTest::newRow("un dépôt : ignoré") << false << 2 << 0;
}

void TestFenetreVirements::periodiqueVirement() {
    QFETCH(bool, retrait);
    QFETCH(int, vers);
    QFETCH(int, attendu);
    Montage m;
    QVERIFY(m.bd.OuvrirBase());
    // Without an existing operation the editor creates a new one. The date is fixed, so the test
    // does not depend on the day it is run.
    frmModifierPeriodique e(m.bd, m.boites, std::nullopt, QDate(2024, 1, 15));
    QVERIFY(e.Form_Load());
    // The selector is still inactive here, as the next check shows; suivantTab finds it all the
    // same because it only looks at the focus policy.
    QCOMPARE(suivantTab(e.cboCategorie), static_cast<QWidget *>(e.cboVirementVers));
    QVERIFY(!e.cboVirementVers->isEnabled());
    QCOMPARE(e.cboVirementVers->itemText(0), QString());
    e.txtDetailsTransaction->setPlainText(QStringLiteral("Épargne du mois"));
    e.txtMontantTransaction->setText(QStringLiteral("150"));
    // Same order as in ajout: the account is chosen while Retrait is active, then the type is
    // changed for the deposit row, which leaves a choice that saving must ignore.
    e.optRetrait->click();
    QVERIFY(e.cboVirementVers->isEnabled());
    e.cboVirementVers->setCurrentIndex(vers);
    if (!retrait) e.optDepot->click();
    e.cmdOK_Click();
    const std::vector<Periodique> liste = LirePeriodiques(m.bd.base());
    if (attendu < 0) {
        QVERIFY(liste.empty());
        QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("Un virement va d'un compte à un autre")),
                 qPrintable(m.boites.dernierTexte()));
        // A refusal saves nothing, and the checks below need the saved operation.
        return;
    }
    QCOMPARE(liste.size(), std::size_t(1));
    QCOMPARE(liste[0].idCompteVers, attendu);
    // Rouverte, l'opération montre son compte d'arrivée.
    frmModifierPeriodique f(m.bd, m.boites, liste[0], QDate(2024, 1, 15));
    QVERIFY(f.Form_Load());
    // For the deposit, position 2 was chosen but 0 must come back: the ignored account was not
    // saved, and so does not reappear on reopening.
    QCOMPARE(f.cboVirementVers->currentIndex(), attendu == 0 ? 0 : vers);
    // La liste des opérations nomme les deux comptes d'un virement.
    frmPeriodiques fenetre(m.bd, m.boites, QDate(2024, 1, 15));
    QVERIFY(fenetre.Form_Load());
    QCOMPARE(fenetre.lstPeriodiques->topLevelItem(0)->text(1),
             attendu == 0 ? QStringLiteral("chèques") : QStringLiteral("chèques → Épargne"));
}

// L'aperçu d'un relevé : « virement avec … ? », et la case qui lie à l'import.
void TestFenetreVirements::releveProposeUnVirement_data() {
    QTest::addColumn<bool>("lier");
    QTest::addColumn<QString>("texte");
    QTest::newRow("lier") << true << QStringLiteral("2 transactions importées dans le compte « chèques ». 1 virement lié.");
    QTest::newRow("ne pas lier") << false << QStringLiteral("2 transactions importées dans le compte « chèques ».");
}

void TestFenetreVirements::releveProposeUnVirement() {
    QFETCH(bool, lier);
    QFETCH(QString, texte);
    Montage m;
    // The deposit awaiting its withdrawal: 50 in Épargne on 6 March, two days after the line of
    // -50,00 in the statement. The coffee line, -4,50, has no counterpart and must stay a plain
    // new one.
    m.f.transaction("2009-03-06", kDepot, 50, 7, 0, QStringLiteral("de chèques"));  // 3
    QVERIFY(m.bd.OuvrirBase());
    const QString chemin = QDir(m.f.dossier()).filePath(QStringLiteral("releve.csv"));
    {
        // The block closes the file before it is read; until then, part of the text could still be
        // in the buffer of QFile.
        QFile csv(chemin);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("Date;Libellé;Montant\n2009-03-04;VIREMENT EPARGNE;-50,00\n2009-03-05;CAFE;-4,50\n");
    }
    // Used twice: for the first reading, whose result is given to the window, and as the function
    // the window can call to read the file again with other options.
    const auto lire = [](const QString &c, const releves::Options &o) { return releves::LireReleve(c, o); };
    frmImporterReleve f(m.bd, m.boites, chemin, lire(chemin, {}), QString(), 3, lire);
    f.show();
    QCOMPARE(f.modele()->index(0, ModeleReleve::Etat).data().toString(),
             QStringLiteral("Nouvelle — virement avec « Épargne » ?"));
    QCOMPARE(f.modele()->index(1, ModeleReleve::Etat).data().toString(), QStringLiteral("Nouvelle"));
    QVERIFY(f.chkLierVirements->isVisible());
    // Linking is proposed by default; the test then sets the box to the value of its row. Both
    // lines are imported either way, and only the end of the message and the link differ.
    QVERIFY(f.chkLierVirements->isChecked());
    f.chkLierVirements->setChecked(lier);
    QTest::mouseClick(f.cmdImporter, Qt::LeftButton);
    QCOMPARE(m.boites.dernierTexte(), texte);
    // Key 3 is the deposit that was there before the import. Its other half must be in chèques, so
    // the link goes to the imported line and no second deposit is needed.
    QCOMPARE(AutreMoitieDe(m.bd, 3).has_value(), lier);
    if (lier) QCOMPARE(AutreMoitieDe(m.bd, 3)->nomCompte, QStringLiteral("chèques"));
}

QTEST_MAIN(TestFenetreVirements)
#include "tst_fenetre_virements.moc"
