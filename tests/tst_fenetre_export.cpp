// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Exporter » : ses deux sélecteurs, le fichier proposé, la question avant de remplacer,
// ce qui est écrit, et un export interrompu qui garde l'ancien fichier.
#include "aide_export.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "emplacement.h"
#include "export.h"
#include "fonctionsSql.h"
#include "frmExporter.h"
#include "frmKesmar.h"
#include "vfs_fautes.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QSettings>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Le dialogue « Enregistrer » répondu par le test ; ce qu'il a reçu est noté.
class DialoguesNotes : public DialoguesFichier {
public:
    // Left empty, it plays a user who cancels the dialog; a Choix holds the path and the position
    // of the chosen filter, 0 or 1.
    std::optional<Choix> reponse;
    int appels = 0;
    QString titre, propose;
    QStringList filtres;
    // Notes what the window passed, then hands back the same answer at each call until the test
    // changes it. The parent widget is ignored, so nothing appears on screen and no click blocks.
    std::optional<Choix> Enregistrer(QWidget *, const QString &t, const QString &p, const QStringList &f) override {
        ++appels;
        titre = t;
        propose = p;
        filtres = f;
        return reponse;
    }
};

// Keeps the order of the entries, so comparing with a list checks order, missing entries and extra
// ones at once.
QStringList textes(const QComboBox *c) {
    QStringList t;
    for (int i = 0; i < c->count(); ++i) t << c->itemText(i);
    return t;
}

// Ce que le magasin écrit pour ce choix : la référence de ce que la fenêtre doit produire.
QByteArray exportAttendu(const QString &chemin, FormeExport forme, const FiltreExport &filtre) {
    // Opens its own connection by path, apart from the one the window uses, which is why the SQL
    // functions are registered again here before the export runs.
    Base base(chemin);
    EnregistrerFonctions(base);
    std::string octets;
    // The export arrives in pieces; they are joined in order. The size is passed explicitly below
    // so the copy does not depend on a terminating zero.
    EcrireExport(base, forme, filtre, [&](std::string_view m) { octets.append(m); });
    return QByteArray(octets.data(), static_cast<qsizetype>(octets.size()));
}

}  // namespace

// Qt Test runs initTestCase once, then each private slot as a test, and a slot ending in _data
// supplies the rows of the one it is named after. Each test builds its own FichierTest and window;
// what they share is the process: locale, settings file and the fault layer.
class TestFenetreExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppliquerApparence();
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        ReglagesAPart();  // hors des réglages de l'utilisateur et des autres fonctions
        // Put in place once, before any test opens a database; exportInterrompu later arms it
        // around one click.
        fautes::Installer();
    }
    void selecteurs();
    void fichierPropose();
    void exporter_data();
    void exporter();
    void remplacerApresQuestion_data();
    void remplacerApresQuestion();
    void annule();
    void exportInterrompu();
    void depuisLeMenu();
    void fichierVide();
};

void TestFenetreExport::selecteurs() {
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    DialoguesNotes dialogues;
    frmExporter fenetre(bd, boites, dialogues, nullptr, QDate(2026, 3, 4));
    QVERIFY(fenetre.Form_Load());
    QCOMPARE(fenetre.windowTitle(), QStringLiteral("Exporter"));
    QCOMPARE(fenetre.windowModality(), Qt::ApplicationModal);
    // Les comptes dans l'ordre du programme ; les années de la plus récente à la plus ancienne.
    QCOMPARE(textes(fenetre.cboCompte),
             (QStringList{"Tous les comptes", "Compte chèques", QStringLiteral("Épargne; «joint»")}));
    // Position 0 means no filter in both selectors. The years sit in descending order after it, so
    // position 1 is 2024 and position 3 is 2022; exporter_data relies on these positions.
    QCOMPARE(textes(fenetre.cboAnnee), (QStringList{"Toutes les années", "2024", "2023", "2022"}));
    QCOMPARE(fenetre.cboCompte->currentIndex(), 0);
    QCOMPARE(fenetre.cboAnnee->currentIndex(), 0);
    QVERIFY(boites.boites.empty());
    // Les textes tiennent dans leurs contrôles.
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // The ampersand marks the shortcut and takes no width once drawn, so it is removed before
    // measuring. It is removed from a copy, since remove() changes the string in place. The 12
    // pixels leave room around the text.
    for (QPushButton *b : {fenetre.cmdExporter, fenetre.cmdAnnuler})
        QVERIFY2(b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&')) + 12 <= b->width(),
                 qPrintable(b->text()));
    for (QComboBox *c : {fenetre.cboCompte, fenetre.cboAnnee}) QVERIFY(c->sizeHint().width() <= c->width());
}

void TestFenetreExport::fichierPropose() {
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    DialoguesNotes dialogues;
    // The remembered folder lives in the settings file, which outlasts a window and a test.
    // Clearing it first makes the documents folder the expected proposal, whatever ran before.
    QSettings(FichierReglages(), QSettings::IniFormat).remove(QStringLiteral("dossiers"));
    // The fixed date makes the proposed name predictable: 4 March 2026 gives
    // kesmar-2026-03-04.csv.
    frmExporter fenetre(bd, boites, dialogues, nullptr, QDate(2026, 3, 4));
    QVERIFY(fenetre.Form_Load());
    // No answer is set yet, so this click ends as a cancel, but the proposal has been noted by
    // then.
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    QCOMPARE(dialogues.appels, 1);
    QCOMPARE(dialogues.titre, QStringLiteral("Exporter"));
    QCOMPARE(QFileInfo(dialogues.propose).fileName(), QStringLiteral("kesmar-2026-03-04.csv"));
    QCOMPARE(QFileInfo(dialogues.propose).absolutePath(), QDir(DossierDocuments()).absolutePath());
    // The order matters: position 0 is the semicolon form and position 1 the comma form, and Choix
    // refers to them by position.
    QCOMPARE(dialogues.filtres, (QStringList{"Tableur (CSV ;) (*.csv)", "CSV (,) (*.csv)"}));
    // Le dossier choisi est proposé la fois suivante, même après avoir rouvert la fenêtre.
    QTemporaryDir ailleurs;
    // This answer leads to a real export into a new, empty folder, so no file is there to replace.
    dialogues.reponse = DialoguesFichier::Choix{QDir(ailleurs.path()).filePath(QStringLiteral("a.csv")), 0};
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    frmExporter encore(bd, boites, dialogues, nullptr, QDate(2026, 3, 4));
    QVERIFY(encore.Form_Load());
    // Back to a cancel: the second window needs only to make its proposal. The folder is kept but
    // not the name, so a.csv gives way to the dated default.
    dialogues.reponse.reset();
    QTest::mouseClick(encore.cmdExporter, Qt::LeftButton);
    QCOMPARE(QFileInfo(dialogues.propose).absolutePath(), QDir(ailleurs.path()).absolutePath());
    QCOMPARE(QFileInfo(dialogues.propose).fileName(), QStringLiteral("kesmar-2026-03-04.csv"));
}

// Both selector columns hold positions, not ids or years. In the third row, 2 is the savings
// account and 1 is 2024, for 3 transactions; in the last, 0 is every account and 2 is 2023, for a
// single one, which also exercises the singular message.
void TestFenetreExport::exporter_data() {
    QTest::addColumn<int>("compte");  // position dans le sélecteur
    QTest::addColumn<int>("annee");
    QTest::addColumn<int>("forme");   // position du filtre
    QTest::addColumn<int>("nombre");
    QTest::newRow("tout, au tableur") << 0 << 0 << 0 << 12;
    QTest::newRow("tout, pour un programme") << 0 << 0 << 1 << 12;
    QTest::newRow("un compte, une année") << 2 << 1 << 0 << 3;
    QTest::newRow("une année, tous les comptes") << 0 << 2 << 0 << 1;
}

void TestFenetreExport::exporter() {
    QFETCH(int, compte);
    QFETCH(int, annee);
    QFETCH(int, forme);
    QFETCH(int, nombre);
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    DialoguesNotes dialogues;
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    dialogues.reponse = DialoguesFichier::Choix{csv, forme};
    frmExporter fenetre(bd, boites, dialogues);
    QVERIFY(fenetre.Form_Load());
    fenetre.show();
    fenetre.cboCompte->setCurrentIndex(compte);
    fenetre.cboAnnee->setCurrentIndex(annee);
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    // The target does not exist beforehand, so no question comes first and the success message is
    // the one box expected.
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Information"));
    // The plural mark is used twice: 12 gives "12 transactions exportées", 1 gives "1 transaction
    // exportée". The path is substituted last, so a percent sign inside it cannot be taken for a
    // placeholder.
    QCOMPARE(boites.boites[0].texte, QStringLiteral("%1 transaction%2 exportée%2 dans « %3 ».")
                                         .arg(nombre)
                                         .arg(nombre > 1 ? QStringLiteral("s") : QString())
                                         .arg(csv));
    QVERIFY(!fenetre.isVisible());
    FiltreExport filtre;
    // Uses the position directly as the account id. This holds as long as the example's accounts
    // are numbered from 1 in the order the selector shows them; changing the example data can
    // break it.
    if (compte > 0) filtre.idCompte = compte;
    // The window is hidden by now but still exists on the stack, so its selector can be read.
    if (annee > 0) filtre.annee = fenetre.cboAnnee->itemText(annee).toInt();
    QCOMPARE(lire(csv), exportAttendu(f.chemin(), forme == 0 ? FormeExport::Tableur : FormeExport::Script, filtre));
}

void TestFenetreExport::remplacerApresQuestion_data() {
    QTest::addColumn<bool>("oui");
    QTest::newRow("Non : rien n'est touché") << false;
    QTest::newRow("Oui : remplacé") << true;
}

void TestFenetreExport::remplacerApresQuestion() {
    QFETCH(bool, oui);
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    boites.reponseOui = oui;
    DialoguesNotes dialogues;
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("ancien.csv"));
    // The old content must be there before the click, as its presence is what triggers the
    // question.
    QVERIFY(ecrire(csv, "ancien"));
    dialogues.reponse = DialoguesFichier::Choix{csv, 0};
    frmExporter fenetre(bd, boites, dialogues);
    QVERIFY(fenetre.Form_Load());
    fenetre.show();
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    // Stops the test here when no box was shown; the lines below would otherwise index an empty
    // list.
    QVERIFY(!boites.boites.empty());
    QCOMPARE(boites.boites[0].icone, BoitesMessages::Icone::Question);
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Confirmation"));
    QCOMPARE(boites.boites[0].texte, QStringLiteral("Le fichier « ancien.csv » existe déjà.\nVoulez-vous le remplacer ?"));
    if (oui) {
        // An empty filter matches the selectors left at position 0. The second box is the success
        // message after the question.
        QCOMPARE(lire(csv), exportAttendu(f.chemin(), FormeExport::Tableur, {}));
        QCOMPARE(boites.boites.size(), std::size_t(2));
        QVERIFY(!fenetre.isVisible());
    } else {
        QCOMPARE(lire(csv), QByteArray("ancien"));
        QCOMPARE(boites.boites.size(), std::size_t(1));
        QVERIFY(fenetre.isVisible());  // l'utilisateur peut choisir un autre nom
    }
}

void TestFenetreExport::annule() {
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    DialoguesNotes dialogues;
    frmExporter fenetre(bd, boites, dialogues);
    QVERIFY(fenetre.Form_Load());
    fenetre.show();
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    QCOMPARE(dialogues.appels, 1);
    QVERIFY(boites.boites.empty());
    QVERIFY(fenetre.isVisible());
    // Hidden files are listed too, so a leftover temporary file with a dotted name would show up.
    QCOMPARE(QDir(f.dossier()).entryList(QDir::Files | QDir::Hidden), QStringList{"Transactions.db"});
    QTest::mouseClick(fenetre.cmdAnnuler, Qt::LeftButton);
    QVERIFY(!fenetre.isVisible());
}

// Une lecture du fichier de données qui échoue en route, puis une écriture qui dépasse la taille
// permise : une boîte « Erreur » dit pourquoi, l'ancien fichier reste tel quel, rien ne traîne.
void TestFenetreExport::exportInterrompu() {
    FichierTest f;
    RemplirExemple(f);
    // Adds 3000 rows before the window's connection opens. Each detail repeats x 40 times: row 1
    // gives 6 + 1 + 1 + 40 = 48 characters, so the details alone exceed 144,000 bytes, well past
    // the 50,000 allowed further down. Amounts run from 0.01 to 30.00.
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) SELECT '2020-01-01', printf('ligne %d %.40c', k, 'x'), "
                         "'Dépôt', k / 100.0, 1 FROM n"));
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    QVERIFY(ecrire(csv, "ancien"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    boites.reponseOui = true;
    DialoguesNotes dialogues;
    dialogues.reponse = DialoguesFichier::Choix{csv, 0};
    frmExporter fenetre(bd, boites, dialogues);
    QVERIFY(fenetre.Form_Load());
    fenetre.show();

    // Armed after Form_Load and disarmed right after the click, so the failure hits the export and
    // neither the filling of the selectors nor the checks that follow.
    fautes::Armer(fautes::Genre::Lecture, 20, fautes::Panne::ErreurES, true);
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    fautes::Desarmer();
    // Confirms that the fault really struck; without it, a failure below could be blamed on the
    // wrong cause.
    QVERIFY(fautes::Declenchee());
    QCOMPARE(boites.boites.size(), std::size_t(2));  // la question, puis l'erreur
    QCOMPARE(boites.boites[1].titre, QStringLiteral("Erreur"));
    QVERIFY2(boites.boites[1].texte.startsWith(QStringLiteral("L'export n'a pas été écrit : ")),
             qPrintable(boites.boites[1].texte));
    QCOMPARE(lire(csv), QByteArray("ancien"));
    QVERIFY(fenetre.isVisible());

    // Emptied so that positions 0 and 1 again mean the question and the error of the second
    // attempt.
    boites.boites.clear();
    {
        // The limit applies to the whole process, so the previous value is kept and put back
        // straight after the click, before any other file is written.
        rlimit avant{};
        ::getrlimit(RLIMIT_FSIZE, &avant);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the export can report. It is set before the limit drops and
        // restored after the limit is lifted.
        auto *signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = avant;
        // Lowers the soft limit alone; the hard one stays, which is what lets an ordinary process
        // raise it again.
        l.rlim_cur = 50000;
        ::setrlimit(RLIMIT_FSIZE, &l);
        // Same window and same answer as the first attempt. The old file survived, so the question
        // is asked again before the error.
        QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
        ::setrlimit(RLIMIT_FSIZE, &avant);
        std::signal(SIGXFSZ, signal);
    }
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].texte,
             QStringLiteral("L'export n'a pas été écrit : le fichier dépasse la taille permise (« %1 »).").arg(csv));
    QCOMPARE(lire(csv), QByteArray("ancien"));
    QStringList presents = QDir(f.dossier()).entryList(QDir::Files | QDir::Hidden);
    // This sort compares character codes, so the capital T comes before the small e, as in the
    // expected list.
    presents.sort();
    QCOMPARE(presents, (QStringList{"Transactions.db", "export.csv"}));
}

// « Outils » → « Exporter… » ouvre la fenêtre, modale pour toute l'application, sur ses sélecteurs remplis.
void TestFenetreExport::depuisLeMenu() {
    FichierTest f;
    RemplirExemple(f);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    QVERIFY(principale.mnuExporter->isVisible());
    QCOMPARE(principale.mnuExporter->text(), QStringLiteral("&Exporter…"));
    // Checks the place in the menu: the export entry comes directly after the statement import.
    const QList<QAction *> actions = principale.mnuOutils->actions();
    QCOMPARE(actions.indexOf(principale.mnuExporter), actions.indexOf(principale.mnuImporterReleve) + 1);
    QString titre;
    QStringList comptes;
    Qt::WindowModality modalite = Qt::NonModal;
    // trigger() does not return while the modal window is open, so the window has to be examined
    // from a timer fired by its event loop. The timer repeats every 5 ms because the first ticks
    // may come before the window is up.
    QTimer minuteur;
    minuteur.setInterval(5);
    connect(&minuteur, &QTimer::timeout, [&] {
        // Null both when no modal window is active and when it is of another type; in either case
        // the next tick tries again.
        auto *d = qobject_cast<frmExporter *>(QApplication::activeModalWidget());
        if (!d) return;
        minuteur.stop();
        // Values are copied out and compared later: the window may be gone after trigger(), and a
        // failed QCOMPARE in here would leave the lambda, not the test.
        titre = d->windowTitle();
        comptes = textes(d->cboCompte);
        modalite = d->windowModality();
        // Closes the window and so gives control back to the test.
        d->reject();
    });
    minuteur.start();
    principale.mnuExporter->trigger();
    // If the timer found no window, the title is still empty and the test fails here.
    QCOMPARE(titre, QStringLiteral("Exporter"));
    QCOMPARE(modalite, Qt::ApplicationModal);
    QCOMPARE(comptes.value(0), QStringLiteral("Tous les comptes"));
    QVERIFY(boites.boites.empty());
}

// Un fichier sans transaction : les sélecteurs n'offrent que « tous », l'export n'a que l'en-tête.
void TestFenetreExport::fichierVide() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    DialoguesNotes dialogues;
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("vide.csv"));
    dialogues.reponse = DialoguesFichier::Choix{csv, 0};
    frmExporter fenetre(bd, boites, dialogues);
    QVERIFY(fenetre.Form_Load());
    QCOMPARE(textes(fenetre.cboCompte), QStringList{"Tous les comptes"});
    QCOMPARE(textes(fenetre.cboAnnee), QStringList{"Toutes les années"});
    QTest::mouseClick(fenetre.cmdExporter, Qt::LeftButton);
    // Zero takes the singular, like 1, and an export without transactions still counts as a
    // success.
    QCOMPARE(boites.dernierTexte(), QStringLiteral("0 transaction exportée dans « %1 ».").arg(csv));
    // The bytes are spelled out instead of coming from exportAttendu, so this pins the format
    // itself: UTF-8 byte order mark, semicolons, CRLF line end. A change to the columns must be
    // made here too.
    QCOMPARE(lire(csv), QByteArray("\xEF\xBB\xBF"
                                   "Numéro;Date;Compte;Catégorie;Type;Montant;Montant signé;Détails;idCompte;idCategorie;Virement\r\n"));
}

// Supplies main() with the QApplication the widgets need. The .moc include that follows is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFenetreExport)
#include "tst_fenetre_export.moc"
