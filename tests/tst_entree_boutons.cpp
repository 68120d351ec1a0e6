// SPDX-License-Identifier: GPL-3.0-or-later
// Entrée presse le bouton qui a le focus, dans chaque fenêtre et dans les boîtes de message ;
// Entrée dans un champ ne presse toujours rien ; une case à cocher ne bascule pas.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmChoixEntree.h"
#include "frmComptesCategories.h"
#include "frmKesmar.h"
#include "frmModifierPeriodique.h"
#include "frmModifierTransaction.h"
#include "frmPeriodiques.h"
#include "frmPeriodiquesDues.h"
#include "frmRapprochement.h"
#include "frmSaisieEntree.h"
#include "frmTransactions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Puts the focus on a widget of a real window, sends it a key, then checks the effect on the
// window, on the message boxes and in the data file. The helper here gives each file the same
// start, one account, one category and one deposit of 12.5, and the expected counts build on it. A
// test loads and shows its window, waits for it to be exposed, calls focaliser, and only then
// presses the key. Most tests pass a BoitesNotees, which records boxes so that they can be
// counted. boitesDeMessage opens real modal boxes through BoitesQt instead, and pendantLaBoite
// answers them from a timer.
void remplir(const FichierTest &f) {
    f.compte(1, QStringLiteral("Courant"));
    f.categorie(1, QStringLiteral("Loyer"));
    f.transaction(QStringLiteral("2024-03-01"), kDepot, 12.5, 1, 0, QStringLiteral("Paie"));
}

// Donne le focus à w dans sa fenêtre active, comme un clic ou Tab l'aurait fait.
bool focaliser(QWidget *w) {
    // A widget has the focus only while its window is active, so activation comes first. Both may
    // take a few turns of the event loop, hence the wait of up to a second; callers must check the
    // result, or the key could test nothing.
    QApplication::setActiveWindow(w->window());
    w->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([w] { return w->hasFocus(); }, 1000);
}

// Agit sur la boîte de message modale dès qu'elle paraît.
void pendantLaBoite(std::function<void(QMessageBox &)> action) {
    auto *minuteur = new QTimer;
    minuteur->setInterval(5);
    // Must be armed before the box opens, since opening it blocks the caller in a nested event
    // loop where this timer fires. The pointer and the action are captured by copy because this
    // function returns long before that; what the action itself refers to must live until the box
    // closes.
    QObject::connect(minuteur, &QTimer::timeout, [minuteur, action] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b || !b->isVisible()) return;
        // Stopped before the action runs: focaliser processes events while waiting, and a timer
        // still running would start the action again on the same box.
        minuteur->stop();
        minuteur->deleteLater();
        action(*b);
        if (b->isVisible()) b->reject();  // jamais de test bloqué
    });
    minuteur->start();
}

}  // namespace

class TestEntreeBoutons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppliquerApparence();
        AppliquerApparence();  // une seconde fois : un seul filtre, un seul clic
    }
    // Runs before each data row, so none depends on a locale left by another.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void fenetrePrincipale_data();
    void fenetrePrincipale();
    void fenetreDeListe();
    void dialogueDeModification_data();
    void dialogueDeModification();
    void boitesDeMessage_data();
    void boitesDeMessage();
    void autresDialogues_data();
    void autresDialogues();
};

void TestEntreeBoutons::fenetrePrincipale_data() {
    QTest::addColumn<QString>("cible");
    QTest::addColumn<int>("touche");
    QTest::addColumn<int>("boites");  // boîtes montrées : 1 si « Ajouter » a été pressé
    QTest::newRow("Entrée sur Ajouter") << "bouton" << int(Qt::Key_Return) << 1;
    // Qt gives the keypad key its own code, so Key_Return alone would not cover it.
    QTest::newRow("Entrée du pavé sur Ajouter") << "bouton" << int(Qt::Key_Enter) << 1;
    // Qt already presses a focused button on Space; this row checks that it still makes a single
    // click.
    QTest::newRow("Espace sur Ajouter") << "bouton" << int(Qt::Key_Space) << 1;
    QTest::newRow("Entrée dans le montant") << "montant" << int(Qt::Key_Return) << 0;
    QTest::newRow("Entrée dans la date") << "date" << int(Qt::Key_Return) << 0;
}

void TestEntreeBoutons::fenetrePrincipale() {
    QFETCH(QString, cible);
    QFETCH(int, touche);
    QFETCH(int, boites);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    BoitesNotees notees;
    frmKesmar w(bd, notees);
    QVERIFY(w.Form_Load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A valid amount makes a stray press visible: in the "montant" and "date" rows, pressing the
    // button by mistake would save a transaction and change the counts below.
    w.txtMontantTransaction->setText(QStringLiteral("5"));
    // The casts give the branches one common type, as the widgets' classes differ. A name that
    // matches neither test falls to the date field.
    QWidget *c = cible == QLatin1String("bouton")    ? static_cast<QWidget *>(w.cmdAjouterTransaction)
                 : cible == QLatin1String("montant") ? static_cast<QWidget *>(w.txtMontantTransaction)
                                                     : static_cast<QWidget *>(w.txtDateTransaction);
    QVERIFY(focaliser(c));
    QTest::keyClick(c, static_cast<Qt::Key>(touche));
    QCOMPARE(static_cast<int>(notees.boites.size()), boites);
    // The deposit from remplir plus what the press saved: 2 when the button was pressed, 1
    // otherwise.
    QCOMPARE(f.nbLignes(), 1 + boites);
    if (boites) QCOMPARE(notees.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
}

void TestEntreeBoutons::fenetreDeListe() {
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees notees;
    frmTransactions w(bd, notees, {});
    w.show();
    w.Form_Load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Entrée dans le filtre liste, sans fermer.
    QVERIFY(focaliser(w.txtFiltre));
    QTest::keyClick(w.txtFiltre, Qt::Key_Return);
    QVERIFY(w.isVisible());
    // Comes after the filter because this press hides the window.
    QVERIFY(focaliser(w.cmdFermer));
    QTest::keyClick(w.cmdFermer, Qt::Key_Return);
    QVERIFY(!w.isVisible());
}

void TestEntreeBoutons::dialogueDeModification_data() {
    QTest::addColumn<QString>("cible");
    QTest::addColumn<int>("resultat");  // -1 : toujours ouvert
    QTest::addColumn<QString>("montant");
    QTest::newRow("Entrée sur OK") << "ok" << int(QDialog::Accepted) << "20.0";
    QTest::newRow("Entrée sur Annuler") << "annuler" << int(QDialog::Rejected) << "12.5";
    QTest::newRow("Entrée dans le montant") << "montant" << -1 << "12.5";
    QTest::newRow("Entrée sur la case : ne la coche pas") << "case" << -1 << "12.5";
}

void TestEntreeBoutons::dialogueDeModification() {
    QFETCH(QString, cible);
    QFETCH(int, resultat);
    QFETCH(QString, montant);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees notees;
    // Chooses the transaction to edit and must be set before Form_Load; 1 is the deposit from
    // remplir, the sole row of the table.
    bd.indexTransactionCourante = 1;
    frmModifierTransaction d(bd, notees);
    QVERIFY(d.Form_Load());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Typed in all cases but expected in the file for OK alone; elsewhere 12.5 must remain, which
    // exposes an unwanted save.
    d.txtMontantTransaction->setText(QStringLiteral("20"));
    QWidget *c = cible == QLatin1String("ok")        ? static_cast<QWidget *>(d.cmdOK)
                 : cible == QLatin1String("annuler") ? static_cast<QWidget *>(d.cmdAnnuler)
                 : cible == QLatin1String("case")    ? static_cast<QWidget *>(d.chkDelTransaction)
                                                     : static_cast<QWidget *>(d.txtMontantTransaction);
    QVERIFY(focaliser(c));
    QTest::keyClick(c, Qt::Key_Return);
    // -1 cannot be mistaken for a real result, as Rejected is 0 and Accepted is 1. The result is
    // read only once the dialog has closed, because an open one already holds 0.
    QCOMPARE(d.isVisible(), resultat < 0);
    if (resultat >= 0) QCOMPARE(d.result(), resultat);
    QVERIFY(!d.chkDelTransaction->isChecked());
    QVERIFY(notees.boites.empty());
    // A second connection reads what really reached the file, not what bd may still hold.
    Base b(f.chemin());
    // quote() writes a real number with its decimal point, so 20 comes back as "20.0"; an integer
    // would give "20" and a text would come with quotes.
    Instruction i(b, QStringLiteral("SELECT quote(MontantTransaction) FROM Transactions"));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), montant);
}

void TestEntreeBoutons::boitesDeMessage_data() {
    QTest::addColumn<QString>("bouton");  // bouton qui prend le focus avant Entrée
    QTest::addColumn<bool>("oui");
    // The ampersand marks the shortcut letter and is part of what text() returns, so it must be
    // written here too.
    QTest::newRow("Entrée sur Oui") << "&Oui" << true;
    QTest::newRow("Entrée sur Non") << "&Non" << false;
}

void TestEntreeBoutons::boitesDeMessage() {
    QFETCH(QString, bouton);
    QFETCH(bool, oui);
    BoitesQt boites;
    QWidget fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    bool vue = false;
    // Set up before DemanderOuiNon, which does not return until the box is closed.
    pendantLaBoite([&](QMessageBox &b) {
        for (QAbstractButton *k : b.buttons())
            if (k->text() == bouton) {
                vue = focaliser(k);
                QTest::keyClick(k, Qt::Key_Return);
            }
    });
    QCOMPARE(boites.DemanderOuiNon(&fenetre, QStringLiteral("Confirmation"), QStringLiteral("Supprimer ?")), oui);
    // Needed above all for "Non": if no button matched, pendantLaBoite would reject the box, and
    // that could also be read as a no. The flag proves that the button was found and had the
    // focus.
    QVERIFY(vue);
    // Le bouton OK d'une boîte d'information aussi.
    vue = false;
    pendantLaBoite([&](QMessageBox &b) {
        vue = focaliser(b.button(QMessageBox::Ok));
        QTest::keyClick(b.button(QMessageBox::Ok), Qt::Key_Enter);
        // Checked inside the action, since afterwards pendantLaBoite closes any box still open and
        // a key without effect would go unnoticed.
        vue = vue && !b.isVisible();
    });
    boites.Afficher(&fenetre, BoitesMessages::Icone::Information, QStringLiteral("Information"), QStringLiteral("Fait"));
    QVERIFY(vue);
}

void TestEntreeBoutons::autresDialogues_data() {
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QString>("cible");     // le bouton (par son texte) ou « champ »
    QTest::addColumn<int>("resultat");      // -1 : toujours ouvert
    QTest::addColumn<int>("comptes");       // comptes du fichier ensuite
    QTest::newRow("Comptes et catégories : Entrée sur Fermer") << "comptes" << "Fermer" << int(QDialog::Accepted) << 1;
    // The account from remplir plus the "Épargne" typed by the test make 2; the rows that stay at
    // 1 show that nothing was added.
    QTest::newRow("nouveau compte : Entrée sur OK") << "saisie" << "OK" << int(QDialog::Accepted) << 2;
    QTest::newRow("nouveau compte : Entrée sur Annuler") << "saisie" << "Annuler" << int(QDialog::Rejected) << 1;
    QTest::newRow("nouveau compte : Entrée dans le nom") << "saisie" << "champ" << -1 << 1;
    QTest::newRow("choix d'un compte : Entrée sur Oui") << "choix" << "&Oui" << int(QDialog::Accepted) << 1;
    QTest::newRow("choix d'un compte : Entrée sur Non") << "choix" << "&Non" << int(QDialog::Rejected) << 1;
    QTest::newRow("opérations périodiques : Entrée sur Fermer") << "periodiques" << "&Fermer" << int(QDialog::Accepted) << 1;
    QTest::newRow("opération périodique : Entrée sur Annuler") << "periodique" << "Annuler" << int(QDialog::Rejected) << 1;
    QTest::newRow("opération périodique : Entrée dans le montant") << "periodique" << "champ" << -1 << 1;
    QTest::newRow("opérations dues : Entrée sur Plus tard") << "dues" << "&Plus tard" << int(QDialog::Rejected) << 1;
    QTest::newRow("rapprochement : Entrée sur Annuler") << "rapprochement" << "Annuler" << int(QDialog::Rejected) << 1;
}

void TestEntreeBoutons::autresDialogues() {
    QFETCH(QString, dialogue);
    QFETCH(QString, cible);
    QFETCH(int, resultat);
    QFETCH(int, comptes);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees notees;
    // A fixed day keeps the periodic dialogs independent of the date on which the tests run.
    const QDate jour(2024, 3, 15);
    // Declared after bd and notees so that the dialog is destroyed before the objects it was
    // given.
    std::unique_ptr<QDialog> d;
    QWidget *champ = nullptr;
    if (dialogue == QLatin1String("comptes")) {
        auto *w = new frmComptesCategories(bd, notees);
        // The pointer takes ownership before Form_Load is checked: a failing QVERIFY returns from
        // the test and would otherwise leak the dialog.
        d.reset(w);
        QVERIFY(w->Form_Load());
    } else if (dialogue == QLatin1String("saisie")) {
        // This dialog is not given bd: saving goes through the callback, which receives the name
        // and an optional opening balance. A second account in the file therefore shows that OK
        // reached it.
        auto *w = new frmSaisieEntree(
            notees, QStringLiteral("Ajouter un compte"), QString(), false,
            [&](const QString &nom, const std::optional<SoldeOuverture> &s) { AjouterEntree(bd, GenreEntree::Compte, nom, s); },
            QStringLiteral("Le compte n'a pas été ajouté"));
        d.reset(w);
        // Filled in for all three "saisie" rows, so that Enter in the field would have a name to
        // save if it pressed OK by mistake.
        w->txtNom->setText(QStringLiteral("Épargne"));
        champ = w->txtNom;
    } else if (dialogue == QLatin1String("choix")) {
        d = std::make_unique<frmChoixEntree>(QStringLiteral("Confirmation"), QStringLiteral("Elles iront dans le compte :"),
                                             QStringList{QStringLiteral("Courant")}, QStringLiteral("Déplacer ?"));
    } else if (dialogue == QLatin1String("periodiques")) {
        auto *w = new frmPeriodiques(bd, notees, jour);
        d.reset(w);
        QVERIFY(w->Form_Load());
    } else if (dialogue == QLatin1String("periodique")) {
        auto *w = new frmModifierPeriodique(bd, notees, std::nullopt, jour);
        d.reset(w);
        QVERIFY(w->Form_Load());
        w->txtMontantTransaction->setText(QStringLiteral("40"));
        champ = w->txtMontantTransaction;
    } else if (dialogue == QLatin1String("dues")) {
        auto *w = new frmPeriodiquesDues(bd, notees, [] {});
        d.reset(w);
        w->Form_Load(jour);
    } else {
        auto *w = new frmRapprochement(bd, notees, 1, [] {});
        d.reset(w);
        QVERIFY(w->Form_Load());
    }
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // champ is set for "saisie" and "periodique" alone; asking for "champ" with another dialog
    // leaves null and fails below.
    QWidget *c = champ;
    if (cible != QLatin1String("champ")) {
        c = nullptr;
        // Searched after show(), because isVisible() is false for the buttons of a hidden dialog.
        // If several visible buttons share the text, the last one found is used.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == cible && b->isVisible()) c = b;
    }
    // Prints the text looked for, so a renamed button is reported by name instead of crashing on a
    // null pointer.
    QVERIFY2(c, qPrintable(cible));
    QVERIFY(focaliser(c));
    QTest::keyClick(c, Qt::Key_Return);
    QCOMPARE(d->isVisible(), resultat < 0);
    if (resultat >= 0) QCOMPARE(d->result(), resultat);
    // A recorded box means that the key set off a warning or an error; its text is printed to
    // explain the failure.
    QVERIFY2(notees.boites.empty(), qPrintable(notees.dernierTexte()));
    QCOMPARE(f.nbLignes(QStringLiteral("Compte")), comptes);
}

// Widgets need a QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(TestEntreeBoutons)
#include "tst_entree_boutons.moc"
