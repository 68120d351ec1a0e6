// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre « Importer un relevé » : coches, nombres, compte choisi, réglages demandés, import.
#include "aide_tests.h"
#include "apprentissage.h"
#include "boites_notees.h"
#include "frmImporterReleve.h"
#include "lecteurs.h"
#include "releves.h"
#include "reglesCategories.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QFile>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace kesmar;
using kesmar::test::BoitesNotees;
using kesmar::test::FichierTest;

namespace {

// Tests the statement import window from reading a file to the transactions written in the
// register. Most tests fill a test register, read a bank file with the reader below, and build the
// window with that result and the same reader, which it calls again when a reading setting
// changes. They then check line states, ticks, categories and button texts, run the import, and
// compare its result with the register. Rows written straight into the file stand for another
// program at work, unlike those added through the database object.
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES "/releves/") + nom; }

// Dans les tests, le relevé est lu sur place ; le programme, lui, le lit dans l'enfant.
releves::Releve lire(const QString &chemin, const releves::Options &o) {
    // Keeps the exception type but puts the path and a full sentence around the reason, which is
    // the text fichierIllisible expects in the error box.
    try {
        return releves::LireReleve(chemin, o);
    } catch (const releves::ErreurReleve &e) {
        // Passing both values in one arg call fills them in a single pass, so a path that happens
        // to contain %2 is not expanded again.
        throw releves::ErreurReleve(QStringLiteral("Le relevé « %1 » ne peut pas être lu : %2.").arg(chemin, e.texte()));
    }
}

// The text the user reads in the state column, such as « Nouvelle » or « Déjà présente : … ».
QString etat(const frmImporterReleve &f, int ligne) {
    return f.modele()->index(ligne, ModeleReleve::Etat).data().toString();
}

// Read through the check state role, as the view does, so it reflects the tick itself and not the
// state text.
bool cochee(const frmImporterReleve &f, int ligne) {
    return f.modele()->index(ligne, ModeleReleve::Coche).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Voit passer les événements de toute l'application, le temps de sa vie.
class Espion : public QObject {
public:
    // Installed on the application object, the filter sees events sent to objects the test has no
    // pointer to, such as a dialog created and destroyed within one click.
    explicit Espion(std::function<void(QObject *, QEvent *)> f) : f_(std::move(f)) { qApp->installEventFilter(this); }
    // Removed before f_ is destroyed, so no event can reach a function that is gone.
    ~Espion() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override {
        f_(o, e);
        // Returning false lets the event go on to its target; true would swallow it and change the
        // behaviour being watched.
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> f_;
};

}  // namespace

// The Qt Test slots run in the order declared here, each _data slot feeding the test of the same
// name. Nothing but the locale is shared: each test builds its own register.
class TestFenetreReleve : public QObject {
    Q_OBJECT
private slots:
    // Set once for the whole run, since amounts are compared in French form, such as « 42,50 $ ».
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cochesEtNombres();
    void compteChoisiEtRetenu();
    void reglageDemandeAvantLImport();
    void dateIsoHorsDuChoix();
    void fichierIllisible_data();
    void fichierIllisible();
    void importRefaitLaComparaison();
    void colonneCategorie();
    void avancementQuandLAppriSeRefait_data();
    void avancementQuandLAppriSeRefait();
    void etatLisible();
    void espaceCocheLaLigne_data();
    void espaceCocheLaLigne();
    void nomsDesReglages_data();
    void nomsDesReglages();
};

namespace {
// Le relevé d'octobre devant un registre où sa deuxième ligne est déjà, aux longs détails.
struct Apercu {
    // Declaration order counts: bd needs the path from fichier, and f, declared last, is destroyed
    // first, while the database and the recorder it was given still exist.
    FichierTest fichier;
    ModBD bd{fichier.chemin()};
    BoitesNotees boites;
    QString chemin = fixture(QStringLiteral("octobre-latin1.csv"));
    // Held by pointer because the window can only be built at the end of the constructor, once the
    // register is filled and open.
    std::unique_ptr<frmImporterReleve> f;
    explicit Apercu(const QString &details) {
        fichier.compte(1, QStringLiteral("Compte chèques"));
        // Same day, type and amount as the statement's second line, which makes that line already
        // present whatever the details say.
        fichier.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1, 0, details);
        bd.OuvrirBase();
        // lire appears twice: called once for the initial content, then handed over so that the
        // window can read the file again. The 1 is the account proposed at first.
        f = std::make_unique<frmImporterReleve>(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    }
};
}  // namespace

// L'état se lit entier : la colonne prend la largeur de son texte, l'infobulle le donne tout.
void TestFenetreReleve::etatLisible() {
    // The details are quoted inside the state text, so long details give the column a long text to
    // fit.
    const QString details = QStringLiteral("Pharmacie (saisi à la main)");
    Apercu a(details);
    // Column and viewport widths are only meaningful once the window has been laid out and shown.
    a.f->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.f.get()));
    const QString texte = QStringLiteral("Déjà présente : 2020-10-05, « %1 »").arg(details);
    QCOMPARE(etat(*a.f, 1), texte);
    // The tooltip must carry the same full text, for the case where the user narrows the column.
    QCOMPARE(a.f->modele()->index(1, ModeleReleve::Etat).data(Qt::ToolTipRole).toString(), texte);
    QTableView *t = a.f->tblLignes;
    // Compared with the text's width in the table's own font: a narrower column would cut the
    // state short.
    QVERIFY2(t->columnWidth(ModeleReleve::Etat) >= t->fontMetrics().horizontalAdvance(texte),
             qPrintable(QString::number(t->columnWidth(ModeleReleve::Etat))));
    // Et toutes les colonnes restent dans la vue, sans barre de défilement horizontale.
    int total = 0;
    // Hidden columns count for nothing. The sum must fit in the viewport, otherwise a horizontal
    // scroll bar would appear.
    for (int c = 0; c < ModeleReleve::NbColonnes; ++c) total += t->isColumnHidden(c) ? 0 : t->columnWidth(c);
    QVERIFY2(total <= t->viewport()->width(), qPrintable(QStringLiteral("%1 > %2").arg(total).arg(t->viewport()->width())));
    // Guards the other side: a wide state column must not squeeze the details below 100 pixels.
    QVERIFY(t->columnWidth(ModeleReleve::Details) >= 100);
}

// Espace coche ou décoche la ligne choisie, où que soit le focus dans la ligne.
void TestFenetreReleve::espaceCocheLaLigne_data() {
    QTest::addColumn<int>("ligne");
    QTest::addColumn<int>("colonne");
    QTest::addColumn<bool>("avant");
    // The Coche column is the delicate one: Qt's standard delegate already toggles a checkable
    // cell on Space, so handling the key a second time would cancel the change. The other columns
    // have no such built-in behaviour.
    for (int c : {int(ModeleReleve::Coche), int(ModeleReleve::Date), int(ModeleReleve::Details), int(ModeleReleve::Etat)}) {
        QTest::newRow(qPrintable(QStringLiteral("nouvelle, colonne %1").arg(c))) << 0 << c << true;
        QTest::newRow(qPrintable(QStringLiteral("déjà présente, colonne %1").arg(c))) << 1 << c << false;
    }
}

void TestFenetreReleve::espaceCocheLaLigne() {
    QFETCH(int, ligne);
    QFETCH(int, colonne);
    QFETCH(bool, avant);
    Apercu a(QStringLiteral("café tapé"));
    a.f->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.f.get()));
    // Key handling depends on focus, which goes to the table only if its window is the active one.
    QApplication::setActiveWindow(a.f.get());
    a.f->tblLignes->setFocus();
    // Sets both the row to toggle and the column holding the focus, which is what varies between
    // data rows.
    a.f->tblLignes->setCurrentIndex(a.f->modele()->index(ligne, colonne));
    QCOMPARE(cochee(*a.f, ligne), avant);
    QTest::keyClick(a.f->tblLignes, Qt::Key_Space);
    QCOMPARE(cochee(*a.f, ligne), !avant);  // une fois, pas deux
    QTest::keyClick(a.f->tblLignes, Qt::Key_Space);
    QCOMPARE(cochee(*a.f, ligne), avant);
}

// Chaque choix de la lecture porte le nom de son étiquette, pas celui du cadre.
void TestFenetreReleve::nomsDesReglages_data() {
    QTest::addColumn<QString>("choix");
    QTest::addColumn<QString>("nom");
    QTest::newRow("encodage") << "cboEncodage" << "Encodage";
    QTest::newRow("séparateur") << "cboSeparateur" << "Séparateur";
    QTest::newRow("date") << "cboColDate" << "Date";
    QTest::newRow("format") << "cboFormatDate" << "Format";
    QTest::newRow("décimale") << "cboDecimale" << "Décimale";
    QTest::newRow("montant") << "cboGenreMontant" << "Montant";
    QTest::newRow("colonne du montant") << "cboColMontant" << "Colonne(s)";
    QTest::newRow("détails") << "cboColDetails" << "Détails";
}

void TestFenetreReleve::nomsDesReglages() {
    QFETCH(QString, choix);
    QFETCH(QString, nom);
    Apercu a(QStringLiteral("café tapé"));
    // The data rows exist before any window does, so they name the lists by string, and this map
    // finds the widget in the window just built. An unknown name makes at() throw.
    const std::map<QString, QComboBox *> parNom = {
        {"cboEncodage", a.f->cboEncodage},     {"cboSeparateur", a.f->cboSeparateur},
        {"cboColDate", a.f->cboColDate},       {"cboFormatDate", a.f->cboFormatDate},
        {"cboDecimale", a.f->cboDecimale},     {"cboGenreMontant", a.f->cboGenreMontant},
        {"cboColMontant", a.f->cboColMontant}, {"cboColDebit", a.f->cboColDebit},
        {"cboColCredit", a.f->cboColCredit},   {"cboColDetails", a.f->cboColDetails}};
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(parNom.at(choix));
    QVERIFY(i);
    // Sous Linux, le nom d'une liste déroulante est son texte : ce qui la nomme est sa première
    // étiquette (relation « étiquetée par »), que les lecteurs d'écran lisent.
    const auto etiquettes = i->relations(QAccessible::Label);
    // Checked before first(), which must not be called on an empty list.
    QVERIFY(!etiquettes.isEmpty());
    // Each relation is a pair whose first part is the label's own accessible interface. The label
    // ends in « : », which is removed before comparing.
    QCOMPARE(etiquettes.first().first->text(QAccessible::Name).remove(QStringLiteral(" :")), nom);
}

// Follows the ticks through a whole import: initial state, changes by hand, a change of account
// and back, then the result and the register.
void TestFenetreReleve::cochesEtNombres() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    fichier.compte(2, QStringLiteral("Épargne"));
    // Typed by hand with other details than the bank's: date, type and amount are enough for the
    // line to be recognised.
    fichier.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1, 0, QStringLiteral("café tapé"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    const QString chemin = fixture(QStringLiteral("octobre-latin1.csv"));
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    QCOMPARE(f.windowTitle(), QStringLiteral("Importer un relevé"));
    QCOMPARE(f.windowModality(), Qt::ApplicationModal);
    QCOMPARE(f.cboCompte->currentText(), QStringLiteral("Compte chèques"));
    QCOMPARE(f.modele()->rowCount(), 5);
    QCOMPARE(etat(f, 0), QStringLiteral("Nouvelle"));
    // One transaction in the register accounts for one line only, so the identical purchase on the
    // next line stays new.
    QCOMPARE(etat(f, 1), QStringLiteral("Déjà présente : 2020-10-05, « café tapé »"));
    QCOMPARE(etat(f, 2), QStringLiteral("Nouvelle"));  // le second café du même jour entre
    // The space before $ is the no-break space U+00A0; an ordinary space would not compare equal.
    QCOMPARE(f.modele()->index(1, ModeleReleve::Montant).data().toString(), QStringLiteral("42,50\u00a0$"));
    QCOMPARE(f.modele()->index(0, ModeleReleve::Type).data().toString(), QStringLiteral("Dépôt"));
    QVERIFY(cochee(f, 0) && !cochee(f, 1) && cochee(f, 2));
    // Five lines less the one already present.
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 4 transactions"));
    QCOMPARE(f.lblNombres->text(), QStringLiteral("5 lignes : 4 nouvelles, 1 déjà présente, 0 refusée ; 4 cochées."));
    // L'utilisateur décoche une nouvelle et coche la déjà présente.
    QVERIFY(f.modele()->setData(f.modele()->index(0, ModeleReleve::Coche), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 3 transactions"));
    QVERIFY(f.modele()->setData(f.modele()->index(1, ModeleReleve::Coche), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 4 transactions"));
    // Un autre compte : rien n'y est encore, tout est nouveau et coché de nouveau.
    f.cboCompte->setCurrentIndex(f.cboCompte->findText(QStringLiteral("Épargne")));
    QCOMPARE(etat(f, 1), QStringLiteral("Nouvelle"));
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 5 transactions"));
    f.cboCompte->setCurrentIndex(f.cboCompte->findText(QStringLiteral("Compte chèques")));
    QTest::mouseClick(f.cmdImporter, Qt::LeftButton);
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Information"));
    QCOMPARE(boites.dernierTexte(), QStringLiteral("4 transactions importées dans le compte « Compte chèques »."));
    QCOMPARE(f.resultat().ecrites.size(), std::size_t(4));
    QCOMPARE(f.resultat().dejaPresentes.size(), std::size_t(1));
    // One transaction was there before and 4 were written.
    QCOMPARE(fichier.nbLignes(), 5);
    // La correspondance de ce CSV est retenue pour le prochain fichier du même en-tête.
    QVERIFY(ReglagesCsvGardes(bd.base(), f.releve().entete.join(QChar(0x1f))).has_value());
}

// Checks that an import remembers which account a given bank account was sent to, and that this
// does not spill over to the other bank account in the same file.
void TestFenetreReleve::compteChoisiEtRetenu() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    fichier.compte(2, QStringLiteral("Livret"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    const QString chemin = fixture(QStringLiteral("deux-comptes.ofx"));
    // Read once and given to three windows in turn, so what differs between them comes from the
    // register, not from the file.
    const releves::Releve r = lire(chemin, {});
    QCOMPARE(r.comptes.size(), std::size_t(2));
    const QString livret = r.comptes[1].id;
    {
        frmImporterReleve f(bd, boites, chemin, r, livret, 1, lire);
        QCOMPARE(f.modele()->rowCount(), 1);  // les lignes de ce compte de la banque seulement
        // French formatting: a narrow no-break space U+202F between thousands and U+00A0 before
        // the currency sign.
        QVERIFY(f.lblCompteBanque->text().contains(QStringLiteral("solde au 2020-10-31 : 5\u202f012,34\u00a0$")));
        QCOMPARE(f.cboCompte->currentData().toInt(), 1);
        // Found by account number, kept as the entry's data, rather than by name. Importing after
        // this change is what records the link to account 2.
        f.cboCompte->setCurrentIndex(f.cboCompte->findData(2));
        f.cmdImporter_Click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
    }
    // La fois suivante, ce compte de la banque va d'emblée au livret, et tout y est déjà.
    frmImporterReleve g(bd, boites, chemin, r, livret, 1, lire);
    // The window was again given account 1; the remembered link takes precedence over it.
    QCOMPARE(g.cboCompte->currentData().toInt(), 2);
    QVERIFY(etat(g, 0).startsWith(QStringLiteral("Déjà présente")));
    // The lines found are already in the register, so nothing is ticked and there is nothing to
    // import.
    QVERIFY(!g.cmdImporter->isEnabled());
    // L'autre compte de la banque garde le compte de la fenêtre principale.
    frmImporterReleve h(bd, boites, chemin, r, r.comptes[0].id, 1, lire);
    // No import was ever made for this bank account, so the account passed in, 1, still applies.
    QCOMPARE(h.cboCompte->currentData().toInt(), 1);
}

// An ambiguous date format must block the import until the user answers, and each answer must
// reread the file.
void TestFenetreReleve::reglageDemandeAvantLImport() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("releve.csv"));
    QFile csv(chemin);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The \xe9 and \xc9 bytes are é and É in Latin-1 and are not valid UTF-8, so the encoding is
    // tested as well. Neither date has a number above 12 to reveal which part is the month.
    csv.write("Date;Libell\xe9;Montant\n05/10/2020;CAF\xc9;-3,50\n01/02/2020;LOYER;-700,00\n");
    // Closed before reading, so that the content is flushed to disk.
    csv.close();
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    // Shown because isVisible() is false for any child of a window that is not on screen.
    f.show();
    // Le fichier ne dit pas si 05/10 est le 5 octobre ou le 10 mai : la question est posée.
    QVERIFY(f.lblAChoisir->isVisible());
    QVERIFY(f.lblAChoisir->text().contains(QStringLiteral("format de la date")));
    QVERIFY(!f.cmdImporter->isEnabled());
    // -1 means no format is preselected: the window asks instead of guessing.
    QCOMPARE(f.cboFormatDate->currentIndex(), -1);
    QVERIFY(etat(f, 0).startsWith(QStringLiteral("Refusée")));
    // Choisir JJ/MM/AAAA relit le fichier.
    f.cboFormatDate->setCurrentIndex(f.cboFormatDate->findText(QStringLiteral("JJ/MM/AAAA")));
    // setCurrentIndex alone does not count as a choice by the user, since Qt keeps the activated
    // signal for that; emitting it here is what triggers the rereading.
    emit f.cboFormatDate->activated(f.cboFormatDate->currentIndex());
    QVERIFY(!f.lblAChoisir->isVisible());
    QCOMPARE(f.modele()->index(0, ModeleReleve::Date).data().toString(), QStringLiteral("2020-10-05"));
    // Day first, 01/02/2020 is 1 February. A month-first reading would give 2020-01-02.
    QCOMPARE(f.modele()->index(1, ModeleReleve::Date).data().toString(), QStringLiteral("2020-02-01"));
    // The accent came through, so the Latin-1 bytes were decoded correctly.
    QCOMPARE(f.modele()->index(0, ModeleReleve::Details).data().toString(), QStringLiteral("CAFÉ"));
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 2 transactions"));
    QVERIFY(f.cmdImporter->isEnabled());
    // The question is put inside the window itself, so no message box may have appeared.
    QVERIFY(boites.boites.empty());
    // Un autre choix relit encore : 05/10 devient le 10 mai.
    f.cboFormatDate->setCurrentIndex(f.cboFormatDate->findText(QStringLiteral("MM/JJ/AAAA")));
    emit f.cboFormatDate->activated(f.cboFormatDate->currentIndex());
    QCOMPARE(f.modele()->index(0, ModeleReleve::Date).data().toString(), QStringLiteral("2020-05-10"));
}

void TestFenetreReleve::dateIsoHorsDuChoix() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("releve.qif"));
    QFile qif(chemin);
    QVERIFY(qif.open(QIODevice::WriteOnly));
    // Two QIF records, each closed by ^, with D for the date, T for the amount and P for the
    // payee. The first date could be read in either order; the second is in ISO form and has just
    // one reading.
    qif.write("!Type:Bank\nD05/10/2026\nT-3.50\nPCAFE\n^\nD2026-12-16\nT-700.00\nPLOYER\n^\n");
    qif.close();
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    f.show();
    // 05/10 ne dit pas son ordre : la question est posée (rien ne s'importe en attendant), mais
    // la date ISO est déjà lue.
    QVERIFY(f.lblAChoisir->isVisible());
    QVERIFY(!f.cmdImporter->isEnabled());
    // Left empty rather than filled with a guess, while the ISO date below is already known.
    QCOMPARE(f.modele()->index(0, ModeleReleve::Date).data().toString(), QString());
    QCOMPARE(f.modele()->index(1, ModeleReleve::Date).data().toString(), QStringLiteral("2026-12-16"));
    // Le choix ne vaut que pour les autres dates : la date ISO reste la même.
    for (const auto &[format, date] : {std::pair{"JJ/MM/AAAA", "2026-10-05"}, std::pair{"MM/JJ/AAAA", "2026-05-10"}}) {
        // The second pass changes an answer already given, so it also checks that a choice can be
        // revised.
        f.cboFormatDate->setCurrentIndex(f.cboFormatDate->findText(QLatin1String(format)));
        emit f.cboFormatDate->activated(f.cboFormatDate->currentIndex());
        QVERIFY(!f.lblAChoisir->isVisible());
        QCOMPARE(f.modele()->index(0, ModeleReleve::Date).data().toString(), QLatin1String(date));
        QCOMPARE(f.modele()->index(1, ModeleReleve::Date).data().toString(), QStringLiteral("2026-12-16"));
        QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 2 transactions"));
    }
}

void TestFenetreReleve::fichierIllisible_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("raison");  // ce qui suit « ne peut pas être lu : »
    QTest::newRow("CSV aux colonnes qui changent") << "releve.csv" << QByteArray("Date;Montant;X\n05/10/2020;1,00;a\n06/10/2020;2,00\n")
                                                   << "ligne 3 : le nombre de colonnes change (2 au lieu de 3).";
    QFile ofx(fixture(QStringLiteral("octobre-1252.ofx")));
    // The next two cases are made by altering this file, so without it there is nothing to run.
    if (!ofx.open(QIODevice::ReadOnly)) qFatal("fixture illisible");
    const QByteArray sgml = ofx.readAll();
    // Cuts six characters after the last <NAME> tag, itself six characters long: the final
    // transaction is left open, without its closing tag.
    const QByteArray coupe = sgml.left(sgml.lastIndexOf("<NAME>") + 12);
    // The error is expected on the line where the file stops: the number of line breaks before the
    // cut, plus one.
    QTest::newRow("OFX coupé dans la dernière transaction")
        << "coupe.ofx" << coupe
        << QStringLiteral("ligne %1 : le fichier s'arrête avant sa fin (« </STMTTRN> » manquant) : il est peut-être incomplet ; "
                          "rien n'a été importé.")
               .arg(coupe.count('\n') + 1);
    // The extra tags go just before the first transaction, where five elements are already open;
    // the expected line below depends on that.
    const qsizetype avant = sgml.indexOf("<STMTTRN>");
    // Each inserted tag takes a line and adds a level. With five levels open, the nth tag reaches
    // level 5 + n, so the limit is first passed at n = maximum - 4, which is maximum - 5 lines
    // below the first inserted tag. With a limit of 100, that would be the 96th tag, 95 lines
    // further down.
    QTest::newRow("OFX aux balises imbriquées sans fin")
        << "profond.ofx" << QByteArray(sgml).insert(avant, QByteArray("<STMTTRNRS>\n").repeated(20000))
        << QStringLiteral("ligne %1 : balises imbriquées sur plus de %2 niveaux (« <STMTTRNRS> ») : ce n'est pas un relevé OFX "
                          "lisible, le fichier est peut-être endommagé ; rien n'a été importé.")
               .arg(sgml.left(avant).count('\n') + 1 + releves::kOfxProfondeurMax - 5)
               .arg(releves::kOfxProfondeurMax);
}

// A file that cannot be read must end in a single error box and a false result, with the register
// untouched.
void TestFenetreReleve::fichierIllisible() {
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, raison);
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    QTemporaryDir d;
    const QString chemin = d.filePath(nom);
    QFile releve(chemin);
    QVERIFY(releve.open(QIODevice::WriteOnly));
    releve.write(contenu);
    releve.close();
    // Calls the entry point instead of building the window, because the exception thrown by lire
    // has to be caught and turned into a box there.
    QVERIFY(!ImporterReleveDepuis(nullptr, bd, boites, chemin, 1, lire));
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Erreur"));
    // lire supplies the sentence and the path, and the reader supplies the reason from the data
    // row.
    QCOMPARE(boites.dernierTexte(), QStringLiteral("Le relevé « %1 » ne peut pas être lu : ").arg(chemin) + raison);
    QCOMPARE(fichier.nbLignes(), 0);
}

// The preview may be out of date by the time the user clicks, so the import compares with the
// register again before writing.
void TestFenetreReleve::importRefaitLaComparaison() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    const QString chemin = fixture(QStringLiteral("octobre.qif"));
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    QCOMPARE(f.cmdImporter->text(), QStringLiteral("Importer 5 transactions"));
    // Un autre programme écrit le prélèvement EDF pendant que l'aperçu est ouvert.
    fichier.transaction(QStringLiteral("2020-10-12"), QStringLiteral("Retrait"), 65, 1);
    f.cmdImporter_Click();
    // The button had announced 5, but the line now in the register is skipped rather than entered
    // twice.
    QCOMPARE(f.resultat().ecrites.size(), std::size_t(4));
    QCOMPARE(boites.dernierTexte(), QStringLiteral("4 transactions importées dans le compte « Compte chèques ». 1 ligne avait "
                                                   "été écrite entre-temps par un autre programme : elle est sautée."));
    // One row from the other program plus four imported; a duplicate would make 6.
    QCOMPARE(fichier.nbLignes(), 5);
}

// Covers the sources of a category in order: a rule, a confident suggestion, a weak idea kept to
// the tooltip, and the user's own choice, which must survive a change of account.
void TestFenetreReleve::colonneCategorie() {
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    fichier.categorie(1, QStringLiteral("Revenus"));
    fichier.categorie(2, QStringLiteral("Restaurants"));
    fichier.categorie(3, QStringLiteral("Énergie"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    // This history teaches the suggestions: the café has category 2 both times, while EDF has
    // category 3 twice and 1 once. The first is consistent enough to be proposed, the second is
    // not.
    bd.AjouterTransaction(QStringLiteral("2020-09-01"), QStringLiteral("CB CAFE DE LA GARE 01/09"), kRetrait, 3, 1, 2);
    bd.AjouterTransaction(QStringLiteral("2020-08-21"), QStringLiteral("CB CAFE DE LA GARE 21/08"), kRetrait, 4, 1, 2);
    bd.AjouterTransaction(QStringLiteral("2020-09-02"), QStringLiteral("PRLV EDF"), kRetrait, 60, 1, 3);
    bd.AjouterTransaction(QStringLiteral("2020-08-02"), QStringLiteral("PRLV EDF"), kRetrait, 61, 1, 3);
    bd.AjouterTransaction(QStringLiteral("2020-07-02"), QStringLiteral("PRLV EDF"), kRetrait, 62, 1, 1);
    RegleCategorie r;
    r.texte = QStringLiteral("salaire");
    r.idCategorie = 1;
    AjouterRegleCategorie(bd.base(), r);
    BoitesNotees boites;
    const QString chemin = fixture(QStringLiteral("octobre-latin1.csv"));
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    const auto cellule = [&](int ligne, int role) {
        return f.modele()->index(ligne, ModeleReleve::Categorie).data(role);
    };
    // The no-break space before % is turned into an ordinary one, so the expected texts can be
    // typed plainly.
    const auto infobulle = [&](int ligne) { return cellule(ligne, Qt::ToolTipRole).toString().replace(QChar(0x00A0), u' '); };
    QCOMPARE(f.modele()->headerData(ModeleReleve::Categorie, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Catégorie"));
    // La règle : droite ; l'appris sûr : en italique, sa confiance dans l'infobulle ; sinon vide,
    // la meilleure idée dans l'infobulle seulement.
    QCOMPARE(cellule(0, Qt::DisplayRole).toString(), QStringLiteral("Revenus"));
    // Upright type marks a category given by a rule; italics mark one that is merely suggested.
    QVERIFY(!cellule(0, Qt::FontRole).value<QFont>().italic());
    QCOMPARE(cellule(1, Qt::DisplayRole).toString(), QStringLiteral("Restaurants"));
    QVERIFY(cellule(1, Qt::FontRole).value<QFont>().italic());
    QCOMPARE(infobulle(1), QStringLiteral("suggérée : 87 %"));
    // At 63 % the idea is too weak to fill the cell, so importing now would leave this line
    // without a category.
    QCOMPARE(cellule(3, Qt::DisplayRole).toString(), QString());
    QCOMPARE(infobulle(3), QStringLiteral("peut-être : Énergie (63 %)"));
    QCOMPARE(cellule(4, Qt::DisplayRole).toString(), QString());
    // Neither a rule nor the history has anything for this line, so there is no tooltip either.
    QVERIFY(infobulle(4).isEmpty());
    // L'utilisateur change deux cellules dans leur sélecteur : EDF en Énergie, le premier café sans catégorie.
    const auto choisir = [&](int ligne, const QString &nom) {
        const QModelIndex i = f.modele()->index(ligne, ModeleReleve::Categorie);
        QVERIFY(f.modele()->flags(i) & Qt::ItemIsEditable);
        f.tblLignes->setCurrentIndex(i);
        f.tblLignes->edit(i);
        // While a cell is being edited, indexWidget returns its editor; a null result would mean
        // that no list was opened.
        auto *c = qobject_cast<QComboBox *>(f.tblLignes->indexWidget(i));
        QVERIFY(c);
        c->setCurrentIndex(c->findText(nom));
        // Ce que fait Entrée dans le sélecteur : la valeur passe au modèle, le sélecteur se ferme.
        QAbstractItemDelegate *d = f.tblLignes->itemDelegateForColumn(ModeleReleve::Categorie);
        // The order matters: commitData copies the choice into the model, and closeEditor then
        // disposes of the list.
        emit d->commitData(c);
        emit d->closeEditor(c);
    };
    choisir(3, QStringLiteral("Énergie"));
    choisir(1, QStringLiteral(" "));
    QCOMPARE(cellule(3, Qt::DisplayRole).toString(), QStringLiteral("Énergie"));
    QVERIFY(!cellule(3, Qt::FontRole).value<QFont>().italic());  // choisie : plus une suggestion
    QCOMPARE(cellule(1, Qt::DisplayRole).toString(), QString());
    // Un autre compte, puis le premier de nouveau : les choix faits à la main restent.
    fichier.compte(2, QStringLiteral("Épargne"));
    // Account 2 is created after the window was built, so its entry has to be added to the list by
    // hand, with the account number as data.
    f.cboCompte->addItem(QStringLiteral("Épargne"), 2);
    f.cboCompte->setCurrentIndex(1);
    f.cboCompte->setCurrentIndex(0);
    QCOMPARE(cellule(3, Qt::DisplayRole).toString(), QStringLiteral("Énergie"));
    QCOMPARE(cellule(1, Qt::DisplayRole).toString(), QString());
    // The second café was never edited, so its suggestion comes back unchanged, even though the
    // first one was emptied.
    QCOMPARE(cellule(2, Qt::DisplayRole).toString(), QStringLiteral("Restaurants"));
    // L'import écrit ce que montrent les cellules.
    QTest::mouseClick(f.cmdImporter, Qt::LeftButton);
    QCOMPARE(f.result(), int(QDialog::Accepted));
    // The register already held five transactions, so 5 limits the reading to those just imported.
    // In order: the rule, the emptied café, the suggested café, the EDF line chosen by hand, and
    // the line without any idea.
    QCOMPARE(test::CategoriesDesTransactions(bd.base(), 5), (QStringList{"1", "NULL", "2", "3", "NULL"}));
}

void TestFenetreReleve::avancementQuandLAppriSeRefait_data() {
    QTest::addColumn<bool>("autreProgramme");  // a écrit après le programme : le sceau est en retard
    QTest::newRow("sceau en retard : refait, avec sa boîte") << true;
    QTest::newRow("sceau juste : rien à refaire") << false;
}

// Checks that importing rebuilds the learned categories when they are out of date, with a progress
// box, and shows no such box when they are current.
void TestFenetreReleve::avancementQuandLAppriSeRefait() {
    QFETCH(bool, autreProgramme);
    FichierTest fichier;
    fichier.compte(1, QStringLiteral("Compte chèques"));
    fichier.categorie(1, QStringLiteral("Restaurants"));
    ModBD bd(fichier.chemin());
    QVERIFY(bd.OuvrirBase());
    bd.AjouterTransaction(QStringLiteral("2020-09-01"), QStringLiteral("CB CAFE DE LA GARE 01/09"), kRetrait, 3, 1, 1);
    // Written straight into the file, this row is unknown to what was learned, which is therefore
    // out of date; the row added through bd just above keeps it current.
    if (autreProgramme) fichier.transaction(QStringLiteral("2020-09-03"), kRetrait, 4, 1, 1, QStringLiteral("CB LIDL 03/09"));
    QCOMPARE(LireEtatApprentissage(bd.base()),
             autreProgramme ? EtatApprentissage::Perime : EtatApprentissage::Courant);
    BoitesNotees boites;
    const QString chemin = fixture(QStringLiteral("octobre-latin1.csv"));
    frmImporterReleve f(bd, boites, chemin, lire(chemin, {}), QString(), 1, lire);
    // La boîte vit le temps du travail : on la voit naître (elle reçoit son titre) sur l'aperçu.
    QStringList boitesNees;
    // The box is gone by the time the click returns, so it is caught through the event sent when
    // its title is set.
    Espion espion([&](QObject *o, QEvent *e) {
        if (e->type() != QEvent::WindowTitleChange) return;
        // The parent test leaves out progress boxes that do not belong to this window.
        if (auto *b = qobject_cast<QProgressDialog *>(o); b && b->parentWidget() == &f) boitesNees << b->windowTitle();
    });
    QTest::mouseClick(f.cmdImporter, Qt::LeftButton);
    QCOMPARE(f.result(), int(QDialog::Accepted));
    // Holds for both rows: whether or not a rebuild was needed, the learned data must be current
    // after the import.
    QCOMPARE(LireEtatApprentissage(bd.base()), EtatApprentissage::Courant);
    // Elle n'est montrée que passé une demi-seconde ; elle naît seulement quand l'appris est refait.
    QCOMPARE(boitesNees, autreProgramme ? QStringList{QStringLiteral("Catégories apprises")} : QStringList());
    // L'avancement de la connexion est rendu tel qu'il était.
    QVERIFY(!bd.base().avancement);
}

// Supplies main() with a QApplication, which these widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestFenetreReleve)
#include "tst_fenetre_releve.moc"
