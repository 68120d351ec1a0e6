// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtres des opérations périodiques : la liste et son éditeur (refus nommés, nouvelle ancre),
// la boîte des occurrences dues (cases, « Plus tard », « Enregistrer »), et son arrivée au
// démarrage, après la fenêtre principale et la copie du jour.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "demarrage.h"
#include "frmKesmar.h"
#include "frmModifierPeriodique.h"
#include "frmPeriodiques.h"
#include "frmPeriodiquesDues.h"
#include "sauvegarde.h"
#include "tablesAnnexes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Gives the tests a hand on windows that open while the code under test is still running: the
// lambda receives the opened window, and `ouvertures` tells afterwards how many opened. A failed
// QCOMPARE or QVERIFY inside the lambda returns from the lambda alone, so the lines after it,
// often the click that closes the window, are then skipped while the test itself goes on.
template <class T>
using Surveillant = SurveillantDe<T>;

// Stands in for today wherever a window or function takes the day as an argument, which keeps the
// counts stable. A monthly operation from 31 January 2027 has three occurrences due by then: 31
// January, 28 February and 31 March, with 30 April still to come.
const QDate kJour(2027, 4, 15);

// The members are declared in the order they depend on each other: `bd` takes its path from `f`,
// and destruction in reverse order lets go of `bd` before `f`. The accounts and the category are
// written before OuvrirBase, so the windows find them from the start.
struct Montage {
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    Montage() {
        f.compte(1, QStringLiteral("Compte chèques"));
        f.compte(2, QStringLiteral("Épargne"));
        f.categorie(2, QStringLiteral("Loyer"));
        bd.OuvrirBase();
    }
    // Writes the operation straight to the database, without the editor, as a withdrawal on
    // account 1, and returns its id. `passees` counts the occurrences already dealt with: with an
    // anchor on 31 January and one passed, the next date is 28 February.
    std::int64_t ajouter(const QString &details, const QDate &ancre, Rythme r = {Unite::Mois, 1}, double montant = 850.5,
                         std::int64_t passees = 0) {
        Periodique p;
        p.idCompte = 1;
        p.typeTransaction = kRetrait;
        p.montant = montant;
        p.details = details;
        p.rythme = r;
        p.ancre = ancre;
        p.passees = passees;
        return AjouterPeriodique(bd.base(), p);
    }
    // Reads the table again at each call, so the checks compare what is stored and not what a
    // window still holds.
    std::vector<Periodique> liste() { return LirePeriodiques(bd.base()); }
};

// Collects the texts of one row, column by column; callers join them with a bar to compare a whole
// row at once. The index must be below topLevelItemCount(), because topLevelItem() gives a null
// pointer beyond it.
QStringList ligne(QTreeWidget *l, int i) {
    QStringList r;
    for (int c = 0; c < l->columnCount(); ++c) r << l->topLevelItem(i)->text(c);
    return r;
}

// Remplit l'éditeur : détails, type, montant, rythme, date ; fin « Jamais ».
void remplir(frmModifierPeriodique &e, const QString &details, bool retrait, const QString &montant,
             const QString &nb, int unite, const QString &date) {
    e.txtDetailsTransaction->setPlainText(details);
    (retrait ? e.optRetrait : e.optDepot)->setChecked(true);
    e.txtMontantTransaction->setText(montant);
    e.txtNbUnites->setText(nb);
    // The unit is found by the value attached to the entry and not by its position, so the order
    // of the entries in the list does not matter here.
    e.cboUnite->setCurrentIndex(e.cboUnite->findData(unite));
    e.txtDateProchaine->setText(date);
}

}  // namespace

// Qt Test runs each private slot as a test, apart from the set-up slots and the `_data` function
// that feeds rows to its namesake. The tests share no data: each builds its own Montage, with its
// own file and its own record of message boxes. They go from the list to its editor, then to the
// box of due occurrences, and end with the two ways that box arrives: at start-up and after the
// list is closed.
class TestFenetrePeriodiques : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }
    // Runs before each test and each data row. The expected texts have a decimal comma, as in
    // "850,5", so the French locale is set here; it applies to the whole process, which is why
    // cleanup puts the C locale back.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void menuEtListe();
    void ajout();
    void refusDeLEditeur_data();
    void refusDeLEditeur();
    void modification();
    void suppression();
    void boiteCasesEtEnregistrer();
    void boitePlusTard();
    void boiteEchecNeChangeRien();
    void demarrageApresLaCopieDuJour();
    void ajoutDUneDatePasseeProposeLesDues();
};

// The watcher has to exist before the menu entry is triggered, since the list is read and closed
// while it is open. The rows are copied into `lignes` there and compared once the window has gone.
void TestFenetrePeriodiques::menuEtListe() {
    Montage m;
    // One occurrence is already passed, so the row shows 28 February as its next date while the
    // rhythm still says the 31st. The line break in the details must come out as a space.
    m.ajouter(QStringLiteral("Loyer\nappartement"), QDate(2027, 1, 31), {Unite::Mois, 1}, 850.5, 1);
    // Added second but expected first, because its next date, 18 December 2026, comes before 28
    // February 2027. No occurrence has passed, so the next date is the anchor itself.
    m.ajouter(QStringLiteral("Piano"), QDate(2026, 12, 18), {Unite::Semaine, 2}, -45, 0);
    frmKesmar w(m.bd, m.boites);
    QVERIFY(w.Form_Load());
    QVERIFY(w.mnuPeriodiques->isVisible());
    QCOMPARE(w.mnuPeriodiques->text(), QStringLiteral("&Opérations périodiques…"));
    QStringList lignes;
    Surveillant<frmPeriodiques> s([&](frmPeriodiques &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Opérations périodiques"));
        QCOMPARE(f.windowModality(), Qt::ApplicationModal);
        for (int i = 0; i < f.lstPeriodiques->topLevelItemCount(); ++i) lignes << ligne(f.lstPeriodiques, i).join(u'|');
        // No row is selected when the list opens, so there is nothing to modify or delete yet.
        QVERIFY(!f.cmdModifier->isEnabled() && !f.cmdSupprimer->isEnabled());
        f.cmdFermer->click();
    });
    w.mnuPeriodiques->trigger();
    QCOMPARE(s.ouvertures, 1);
    // Par prochaine date ; le montant signé (un retrait négatif devient un +) ; les détails sur une ligne.
    QCOMPARE(lignes, (QStringList{"Piano|Compte chèques|+45,00\u00a0$|toutes les 2 semaines|2026-12-18",
                                  "Loyer appartement|Compte chèques|-850,50\u00a0$|tous les mois, le 31|2027-02-28"}));
    QVERIFY(m.boites.boites.empty());
}

// Follows one operation through the whole path: the list opens the editor, the editor writes to
// the database, and the list shows the new row without being reopened.
void TestFenetrePeriodiques::ajout() {
    Montage m;
    frmPeriodiques f(m.bd, m.boites, kJour);
    QVERIFY(f.Form_Load());
    Surveillant<frmModifierPeriodique> s([&](frmModifierPeriodique &e) {
        QCOMPARE(e.windowTitle(), QStringLiteral("Ajouter une opération périodique"));
        QCOMPARE(e.txtDateProchaine->text(), QStringLiteral("2027-04-15"));  // le jour même par défaut
        QCOMPARE(e.Label8->text(), QStringLiteral("Première date :"));
        remplir(e, QStringLiteral("Loyer"), true, QStringLiteral("850.50"), QStringLiteral("1"), int(Unite::Mois),
                QStringLiteral("2027-05-31"));
        e.cboCategorie->setCurrentIndex(e.cboCategorie->findText(QStringLiteral("Loyer")));
        // The label is worked out from the fields as they are filled in, before anything is saved:
        // one month and a date on the 31st give "tous les mois, le 31".
        QCOMPARE(e.lblRythme->text(), QStringLiteral("tous les mois, le 31"));
        QTest::keyClicks(e.txtNbFin, QStringLiteral("12"));  // taper un nombre choisit « Après »
        QVERIFY(e.optNbFin->isChecked());
        e.cmdOK->click();
        QVERIFY(!e.isVisible());
    });
    f.cmdAjouter->click();
    QCOMPARE(s.ouvertures, 1);
    QVERIFY2(m.boites.boites.empty(), qPrintable(m.boites.dernierTexte()));
    // The list remembers that something was changed while it was open.
    QVERIFY(f.modifiee());
    // The typed values are compared with the stored ones: "850.50", written with a point, became
    // 850.5, and the first date became the anchor. Account 1 and category 2 have different
    // numbers, so swapping the two ids would show.
    const auto l = m.liste();
    QCOMPARE(l.size(), 1u);
    QCOMPARE(l[0].details, QStringLiteral("Loyer"));
    QCOMPARE(l[0].typeTransaction, kRetrait);
    QCOMPARE(l[0].montant, 850.5);
    QCOMPARE(l[0].idCompte, 1);
    QCOMPARE(l[0].idCategorie, 2);
    QCOMPARE(l[0].ancre, QDate(2027, 5, 31));
    QCOMPARE(l[0].nbFin, 12);
    QCOMPARE(f.lstPeriodiques->topLevelItemCount(), 1);
    QCOMPARE(ligne(f.lstPeriodiques, 0).join(u'|'), QStringLiteral("Loyer|Compte chèques|-850,50\u00a0$|tous les mois, le 31|2027-05-31"));
}

// Each row spoils one field and leaves the others valid, so the message can come from that field
// alone; the last row spoils two.
void TestFenetrePeriodiques::refusDeLEditeur_data() {
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("nb");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("fin");  // 0 jamais, 1 date, 2 nombre
    QTest::addColumn<QString>("valeurFin");
    QTest::addColumn<QString>("message");
    // Well formed, but February has no 30th. The next row is the opposite case, a real day written
    // in another order, and both get the same message.
    QTest::newRow("date hors calendrier") << "10" << "1" << "2027-02-30" << 0 << "" << "La date n'est pas valide";
    QTest::newRow("date mal écrite") << "10" << "1" << "15/04/2027" << 0 << "" << "La date n'est pas valide";
    QTest::newRow("montant non numérique") << "abc" << "1" << "2027-04-15" << 0 << "" << "Le montant n'est pas numérique";
    QTest::newRow("montant nul") << "0,00" << "1" << "2027-04-15" << 0 << "" << "Le montant ne peut être de 0,00\u00a0$";
    QTest::newRow("rythme 0") << "10" << "0" << "2027-04-15" << 0 << ""
                              << "Le rythme doit être un nombre entier de 1 à 999";
    QTest::newRow("rythme négatif") << "10" << "-2" << "2027-04-15" << 0 << ""
                                    << "Le rythme doit être un nombre entier de 1 à 999";
    QTest::newRow("fin mal écrite") << "10" << "1" << "2027-04-15" << 1 << "2027-13-01" << "La date de fin n'est pas valide";
    // The end is one day before the first date, 14 April against 15 April, which is the closest
    // refused case.
    QTest::newRow("fin avant le début") << "10" << "1" << "2027-04-15" << 1 << "2027-04-14"
                                        << "La date de fin est avant la première date";
    QTest::newRow("nombre nul") << "10" << "1" << "2027-04-15" << 2 << "0"
                                << "Le nombre d'occurrences doit être un nombre entier d'au moins 1";
    // Both refusals come in a single box, one per line, the amount before the date even though the
    // date is wrong too.
    QTest::newRow("deux refus, chacun nommé") << "abc" << "1" << "2027-02-30" << 0 << ""
                                              << "Le montant n'est pas numérique\nLa date n'est pas valide";
}

void TestFenetrePeriodiques::refusDeLEditeur() {
    QFETCH(QString, montant);
    QFETCH(QString, nb);
    QFETCH(QString, date);
    QFETCH(int, fin);
    QFETCH(QString, valeurFin);
    QFETCH(QString, message);
    Montage m;
    // No operation is passed, so the editor is in its adding mode. It is opened with show() below
    // and not from the list, which leaves the test free to fill it in and to check that it is
    // still visible after the refusal.
    frmModifierPeriodique e(m.bd, m.boites, std::nullopt, kJour);
    QVERIFY(e.Form_Load());
    e.show();
    remplir(e, QStringLiteral("Loyer"), true, montant, nb, int(Unite::Mois), date);
    // `remplir` does not touch the end of the series, so a row with 0 keeps the editor's initial
    // choice, no end. The option is checked before its value is set, so the row does not depend on
    // typing to select it.
    if (fin == 1) {
        e.optDateFin->setChecked(true);
        e.txtDateFin->setText(valeurFin);
    } else if (fin == 2) {
        e.optNbFin->setChecked(true);
        e.txtNbFin->setText(valeurFin);
    }
    e.cmdOK->click();
    // One box in total, including for the row with two refusals.
    QCOMPARE(m.boites.boites.size(), 1u);
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Avertissement);
    QCOMPARE(m.boites.boites[0].texte, message);
    // Rien d'écrit, pas même la table ; l'éditeur reste ouvert avec ce qui a été tapé.
    QCOMPARE(EtatTableAnnexe(m.bd.base(), TablePeriodiques()), EtatAnnexe::Absente);
    QVERIFY(e.isVisible());
    QCOMPARE(e.txtMontantTransaction->text(), montant);
}

// Three edits of the same operation in a row, each starting from what the previous one left: the
// amount alone, then the next date, then an edit that arrives too late.
void TestFenetrePeriodiques::modification() {
    Montage m;
    m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31), {Unite::Mois, 1}, 850.5, 1);  // prochaine : 28 février
    frmPeriodiques f(m.bd, m.boites, kJour);
    QVERIFY(f.Form_Load());
    // The button is enabled by the selection, and clicking a disabled button does nothing, so the
    // row has to be selected first. It is not selected again before the later clicks, which means
    // the list must keep a current row after a save.
    f.lstPeriodiques->setCurrentItem(f.lstPeriodiques->topLevelItem(0));
    QVERIFY(f.cmdModifier->isEnabled());

    // Le montant seul : l'ancre du 31 est gardée, mars tombe le 31.
    Surveillant<frmModifierPeriodique> s1([&](frmModifierPeriodique &e) {
        QCOMPARE(e.windowTitle(), QStringLiteral("Modifier une opération périodique"));
        QCOMPARE(e.Label8->text(), QStringLiteral("Prochaine date :"));
        QCOMPARE(e.txtDateProchaine->text(), QStringLiteral("2027-02-28"));
        // The editor shows the bare number, without sign, currency or trailing zero, where the
        // list writes the same amount as -850,50 $.
        QCOMPARE(e.txtMontantTransaction->text(), QStringLiteral("850,5"));
        QCOMPARE(e.lblRythme->text(), QStringLiteral("tous les mois, le 31"));
        // Le type et la fin sont deux choix à part : l'un ne décoche pas l'autre.
        QVERIFY(e.optRetrait->isChecked());
        QVERIFY(e.optSansFin->isChecked());
        e.txtMontantTransaction->setText(QStringLiteral("900"));
        e.cmdOK->click();
    });
    f.cmdModifier->click();
    QCOMPARE(s1.ouvertures, 1);
    auto l = m.liste();
    QCOMPARE(l[0].montant, 900.0);
    // The date shown in the editor, 28 February, was left alone, so it must not become the anchor.
    // Dates are counted from the anchor: 31 January is occurrence 0, 28 February is 1 and 31 March
    // is 2. An anchor moved to 28 February would have put March on the 28th.
    QCOMPARE(l[0].ancre, QDate(2027, 1, 31));
    QCOMPARE(l[0].passees, 1);
    QCOMPARE(l[0].Occurrence(2), QDate(2027, 3, 31));

    // La prochaine date changée : nouvelle ancre, k = 0.
    Surveillant<frmModifierPeriodique> s2([&](frmModifierPeriodique &e) {
        e.txtDateProchaine->setText(QStringLiteral("2027-03-05"));
        QCOMPARE(e.lblRythme->text(), QStringLiteral("tous les mois, le 5"));
        e.cmdOK->click();
    });
    f.cmdModifier->click();
    l = m.liste();
    // A changed date starts a new series: 5 March becomes the anchor and the count of passed
    // occurrences returns to 0. Keeping the old count of 1 would have made 5 April the next date.
    QCOMPARE(l[0].ancre, QDate(2027, 3, 5));
    QCOMPARE(l[0].passees, 0);
    QCOMPARE(ligne(f.lstPeriodiques, 0).last(), QStringLiteral("2027-03-05"));
    QVERIFY(m.boites.boites.empty());

    // Écrite entre-temps par un autre : la modification est refusée, l'éditeur le dit.
    Surveillant<frmModifierPeriodique> s3([&](frmModifierPeriodique &e) {
        {
            // A second connection records the occurrences due since 5 March, those of 5 March and
            // 5 April, while the editor is open. The editor then holds an operation that no longer
            // matches the stored one. The block ends this connection before the editor tries to
            // write.
            Base autre(m.f.chemin());
            std::vector<Choix> c;
            for (const Due &d : LireDues(autre, kJour)) c.push_back({d, true});
            EnregistrerDues(autre, c);
        }
        e.txtMontantTransaction->setText(QStringLiteral("1000"));
        e.cmdOK->click();
        QVERIFY(e.isVisible());
    });
    f.cmdModifier->click();
    QCOMPARE(m.boites.boites.size(), 1u);
    QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("L'opération périodique n'a pas été enregistrée : ")),
             qPrintable(m.boites.dernierTexte()));
    // The 1000 typed in the refused edit did not reach the table; the amount is still that of the
    // first edit.
    QCOMPARE(m.liste()[0].montant, 900.0);
}

// The same button is pressed twice, with the answer to the confirmation set to no, then to yes.
// The transaction added beforehand carries the same details as the operation, so a deletion that
// went by those details would remove it too.
void TestFenetrePeriodiques::suppression() {
    Montage m;
    m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31));
    m.f.transaction(QStringLiteral("2027-01-31"), kRetrait, 850.5, 1, 0, QStringLiteral("Loyer"));
    frmPeriodiques f(m.bd, m.boites, kJour);
    QVERIFY(f.Form_Load());
    f.lstPeriodiques->setCurrentItem(f.lstPeriodiques->topLevelItem(0));
    m.boites.reponseOui = false;
    f.cmdSupprimer->click();
    QCOMPARE(m.boites.boites.size(), 1u);
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Confirmation"));
    QVERIFY(m.boites.boites[0].texte.contains(QStringLiteral("« Loyer »")));
    QCOMPARE(m.liste().size(), 1u);
    m.boites.reponseOui = true;
    f.cmdSupprimer->click();
    QVERIFY(m.liste().empty());
    QCOMPARE(f.lstPeriodiques->topLevelItemCount(), 0);
    // The deleted row was the last one, so no selection remains and the button is disabled again.
    QVERIFY(!f.cmdSupprimer->isEnabled());
    QCOMPARE(m.f.nbLignes(), 1);  // les transactions déjà écrites restent
}

// Covers the normal use of the box: load, untick one occurrence, save, then load again to see that
// nothing comes back. The callback given to the window counts how often it asks for the totals to
// be worked out again.
void TestFenetrePeriodiques::boiteCasesEtEnregistrer() {
    Montage m;
    const std::int64_t loyer = m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31));
    m.ajouter(QStringLiteral("Assurance"), QDate(2027, 3, 1), {Unite::Annee, 1}, 120);
    int recalculs = 0;
    frmPeriodiquesDues b(m.bd, m.boites, [&] { ++recalculs; });
    // Form_Load returns the number of due occurrences. Here there are three for the monthly rent
    // and one for the yearly insurance, whose next date falls in 2028.
    QCOMPARE(b.Form_Load(kJour), 4);
    QCOMPARE(b.windowTitle(), QStringLiteral("Opérations périodiques dues"));
    // Chaque occurrence sur sa ligne, à sa date, toutes cochées, dans l'ordre des dates.
    QStringList lignes;
    for (int i = 0; i < b.lstDues->topLevelItemCount(); ++i) {
        QCOMPARE(b.lstDues->topLevelItem(i)->checkState(0), Qt::Checked);
        lignes << ligne(b.lstDues, i).join(u'|');
    }
    QCOMPARE(lignes, (QStringList{"2027-01-31|Loyer|Compte chèques|-850,50\u00a0$", "2027-02-28|Loyer|Compte chèques|-850,50\u00a0$",
                                  "2027-03-01|Assurance|Compte chèques|-120,00\u00a0$", "2027-03-31|Loyer|Compte chèques|-850,50\u00a0$"}));
    QCOMPARE(b.lblNombre->text(), QStringLiteral("4 occurrences dues, toutes à écrire."));
    b.lstDues->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // février payé à la main
    QCOMPARE(b.lblNombre->text(), QStringLiteral("4 occurrences dues : 3 à écrire, 1 à sauter."));
    b.show();
    b.cmdEnregistrer->click();
    QVERIFY(!b.isVisible());
    QCOMPARE(recalculs, 1);
    // Four occurrences less the unticked one give three written rows.
    QCOMPARE(m.f.nbLignes(), 3);
    QCOMPARE(m.boites.boites.size(), 1u);
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Information"));
    QCOMPARE(m.boites.boites[0].texte, QStringLiteral("Les 3 transactions ont bien été enregistrées.\n"
                                                      "1 occurrence sautée : elle ne sera plus proposée."));
    // Plus rien de dû ce jour-là, février compris.
    frmPeriodiquesDues encore(m.bd, m.boites, {});
    QCOMPARE(encore.Form_Load(kJour), 0);
    QCOMPARE(m.liste().front().id, loyer);
    // A skipped occurrence counts as passed, just like a written one: January and March were
    // written, February was skipped, and the count is 3. That is what keeps February from being
    // proposed again.
    QCOMPARE(m.liste().front().passees, 3);
    // Le panneau d'un compte est juste après : −2 × 850,5 − 120.
    QCOMPARE(m.bd.LireTotaux(1).totalRetraits, 2 * 850.5 + 120);
}

void TestFenetrePeriodiques::boitePlusTard() {
    Montage m;
    m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31));
    frmPeriodiquesDues b(m.bd, m.boites, {});
    QCOMPARE(b.Form_Load(kJour), 3);
    // Unticked on purpose before postponing: the choice must be dropped along with the rest, so
    // the next box has to show this row ticked again.
    b.lstDues->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    b.show();
    b.cmdPlusTard->click();
    QVERIFY(!b.isVisible());
    QCOMPARE(b.result(), int(QDialog::Rejected));
    // Rien d'écrit ni de sauté : tout est demandé de nouveau, coché.
    QCOMPARE(m.f.nbLignes(), 0);
    frmPeriodiquesDues ensuite(m.bd, m.boites, {});
    QCOMPARE(ensuite.Form_Load(kJour), 3);
    QCOMPARE(ensuite.lstDues->topLevelItem(0)->checkState(0), Qt::Checked);
    QVERIFY(m.boites.boites.empty());
}

// The account disappears after the box has loaded its rows, so the failure can only come when
// saving. The count of passed occurrences must stay at 0 with no row written, otherwise the
// occurrences would be lost without a transaction.
void TestFenetrePeriodiques::boiteEchecNeChangeRien() {
    Montage m;
    m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31));
    int recalculs = 0;
    frmPeriodiquesDues b(m.bd, m.boites, [&] { ++recalculs; });
    QCOMPARE(b.Form_Load(kJour), 3);
    b.show();
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 1"));
    b.cmdEnregistrer->click();
    QCOMPARE(m.boites.boites.size(), 1u);
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("Les opérations périodiques n'ont pas été enregistrées : "
                                                               "le compte de l'opération périodique « Loyer » n'existe plus")),
             qPrintable(m.boites.dernierTexte()));
    QVERIFY(b.isVisible());  // « Plus tard » reste possible
    QCOMPARE(recalculs, 0);
    QCOMPARE(m.f.nbLignes(), 0);
    QCOMPARE(m.liste().front().passees, 0);
}

void TestFenetrePeriodiques::demarrageApresLaCopieDuJour() {
    Montage m;
    // Assez de pages pour que la copie, une page à la fois, prenne plusieurs tours de boucle.
    {
        Base b(m.f.chemin());
        // The 400 insertions are committed together, and the block closes this connection before
        // the window opens its own work on the file. The prepared statement is reused, so it is
        // reset after each run before the next value is bound.
        TransactionBD tr(b);
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte) VALUES ('2027-01-01', ?, 'Dépôt', 1000, 1)"));
        for (int k = 0; k < 400; ++k) {
            i.bind(1, QString(200, u'x'));
            i.executer();
            i.reinitialiser();
        }
        tr.valider();
    }
    m.ajouter(QStringLiteral("Loyer"), QDate(2027, 1, 31));
    frmKesmar w(m.bd, m.boites);
    QVERIFY(w.Form_Load());
    const QString avant = w.lblTotalRetraits->text();
    w.show();
    SauvegardeQuotidienne copie(m.f.chemin(), m.boites, &w);
    copie.pagesParEtape = 1;
    // The delay of zero only postpones the copy until the event loop runs. The object that waits
    // for it, created below, is therefore in place before the copy starts.
    QTimer::singleShot(0, &copie, [&] { copie.Demarrer(kJour); });
    bool copieFinieAvant = false;
    int lignes = 0;
    Surveillant<frmPeriodiquesDues> s([&](frmPeriodiquesDues &b) {
        // Noted at the moment the box opens, because checking it after the wait would not prove
        // the order: the copy must be finished and its file present by then.
        copieFinieAvant = !copie.enCours() && SauvegardeDuJourExiste(m.f.chemin(), kJour);
        lignes = b.lstDues->topLevelItemCount();
        b.cmdEnregistrer->click();
    });
    auto *attente = new AttentePeriodiques(m.bd, m.boites, w, copie, kJour);
    // Jamais avant que la boucle tourne (la fenêtre montrée) : rien à la construction.
    QVERIFY(!attente->proposees());
    QCOMPARE(s.ouvertures, 0);
    // One pass through the loop is enough to start the copy but not to finish it, at one page per
    // step. This is the moment when the box must still hold back.
    QCoreApplication::processEvents();
    QVERIFY(copie.enCours());
    QVERIFY(!attente->proposees());
    QTRY_COMPARE_WITH_TIMEOUT(s.ouvertures, 1, 20000);
    QVERIFY(copieFinieAvant);
    QCOMPARE(lignes, 3);
    // The 400 rows of filling and the three occurrences of the rent. The filling is made of
    // deposits, so the withdrawals shown below are 3 × 850.5 = 2551.5.
    QCOMPARE(m.f.nbLignes(), 403);
    // Le résumé est recalculé.
    QCOMPARE(w.lblTotalRetraits->text(), QStringLiteral("2551,5"));
    QVERIFY(avant != w.lblTotalRetraits->text());
    // Une seule fois par démarrage.
    attente->essayer();
    QCOMPARE(s.ouvertures, 1);
}

void TestFenetrePeriodiques::ajoutDUneDatePasseeProposeLesDues() {
    Montage m;
    int recalculs = 0;
    bool boite = false;
    // La liste, puis l'éditeur, puis, la liste fermée, la boîte des dues.
    Surveillant<frmPeriodiques> liste([&](frmPeriodiques &f) {
        // The editor opens from inside the list, so its watcher is created in the list's lambda,
        // before the click that opens it.
        Surveillant<frmModifierPeriodique> editeur([&](frmModifierPeriodique &e) {
            // OuvrirPeriodiques receives no day here, so the date is taken from the real one, a
            // month back. Two occurrences are due whatever the day: from 31 March, addMonths gives
            // 28 February in a common year, and 28 February and 28 March are both due.
            remplir(e, QStringLiteral("Salaire"), false, QStringLiteral("2500"), QStringLiteral("1"), int(Unite::Mois),
                    DateDuJour(QDate::currentDate().addMonths(-1)));
            e.cmdOK->click();
        });
        f.cmdAjouter->click();
        QCOMPARE(editeur.ouvertures, 1);
        f.cmdFermer->click();
    });
    Surveillant<frmPeriodiquesDues> dues([&](frmPeriodiquesDues &b) {
        boite = true;
        QCOMPARE(b.lstDues->topLevelItemCount(), 2);
        b.cmdEnregistrer->click();
    });
    // The watchers for the list and the box are ready before this call, which goes through both
    // windows. The totals are worked out again once for the whole visit, not once per window.
    OuvrirPeriodiques(m.bd, m.boites, nullptr, [&] { ++recalculs; });
    QCOMPARE(liste.ouvertures, 1);
    QVERIFY(boite);
    QCOMPARE(recalculs, 1);
    QCOMPARE(m.f.nbLignes(), 2);
}

QTEST_MAIN(TestFenetrePeriodiques)
#include "tst_fenetre_periodiques.moc"
