// SPDX-License-Identifier: GPL-3.0-or-later
// Pannes du disque : chaque écriture, synchronisation, lecture ou ouverture de fichier
// d'une opération est mise en échec tour à tour (n = 1, 2, 3, … jusqu'à ce que l'opération
// passe sans faute). Après chaque faute : un échec dit en français, pas de plantage, le
// programme continue, et le fichier rouvert est intact avec exactement les lignes d'avant
// ou exactement celles d'après.
#include "aide_tests.h"
#include "boites_notees.h"
#include "commandes.h"
#include "comptes.h"
#include "demarrage.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "importMdb.h"
#include "lecteurJet.h"
#include "outil.h"
#include "sauvegarde.h"
#include "vfs_fautes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>

using namespace kesmar;
using namespace kesmar::test;
using fautes::Genre;
using fautes::Panne;

namespace {

QByteArray octets(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tout le contenu du fichier, une ligne de texte par ligne de table (types compris),
// après un contrôle d'intégrité. Vide si le contrôle échoue.
QStringList contenu(const QString &chemin, QString *probleme) {
    QStringList lignes;
    try {
        Base b(chemin);
        Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
        QStringList rapport;
        while (ic.step()) rapport << ic.texte(0);
        if (rapport != QStringList{QStringLiteral("ok")}) {
            *probleme = QStringLiteral("intégrité : ") + rapport.join(QStringLiteral("; "));
            return {};
        }
        for (const char *table : {"Compte", "Categorie", "Transactions", "sqlite_sequence"}) {
            Instruction i(b, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
            while (i.step()) {
                QStringList champs{QLatin1String(table)};
                for (int c = 0; c < i.nbColonnes(); ++c) {
                    const Valeur v = i.colonne(c);
                    champs << (v.estNull() ? QStringLiteral("∅") : v.versTexte());
                }
                lignes << champs.join(u'|');
            }
        }
    } catch (const ErreurBD &e) {
        *probleme = QStringLiteral("relecture : ") + e.message();
        return {};
    }
    return lignes;
}

// Les causes françaises que le programme met devant le message de SQLite.
bool enFrancais(const QString &texte) {
    static const QStringList causes = {
        QStringLiteral("erreur de lecture ou d'écriture du fichier"), QStringLiteral("le disque est plein"),
        QStringLiteral("le fichier ne peut pas être ouvert"), QStringLiteral("le fichier est endommagé"),
        QStringLiteral("le fichier est verrouillé par un autre programme"),
        QStringLiteral("le fichier est en lecture seule")};
    for (const QString &c : causes)
        if (texte.contains(c)) return true;
    return false;
}

struct Mode {
    Genre genre;
    Panne panne;
    bool persistante;
    QString nom() const {
        return fautes::NomGenre(genre) + QStringLiteral(" · ") + fautes::NomPanne(panne) +
               (persistante ? QStringLiteral(" · persistante") : QStringLiteral(" · une fois"));
    }
};

const Mode kModes[] = {
    {Genre::Ecriture, Panne::ErreurES, false},  {Genre::Ecriture, Panne::ErreurES, true},
    {Genre::Ecriture, Panne::DisquePlein, false}, {Genre::Ecriture, Panne::DisquePlein, true},
    {Genre::Synchro, Panne::ErreurES, false},   {Genre::Synchro, Panne::ErreurES, true},
    {Genre::Lecture, Panne::ErreurES, false},   {Genre::Lecture, Panne::ErreurES, true},
    {Genre::Ouverture, Panne::ErreurES, false}, {Genre::Ouverture, Panne::ErreurES, true},
};

// Ce qu'un essai sous faute a constaté.
struct Constat {
    bool reussie = false;      // l'opération (ou la fenêtre) a annoncé un succès
    QStringList defauts;       // ce qui ne va pas, pour le rapport
};

QString points(int n) { return QStringLiteral("%1 point%2 de faute").arg(n).arg(n > 1 ? "s" : ""); }
QString survecus(int n) { return QStringLiteral("%1 survécu%2").arg(n).arg(n > 1 ? "s" : ""); }

struct Bilan {
    int points = 0;
    int survecus = 0;
};

// Tous les fichiers d'un dossier, cachés compris (les provisoires « .NOM.PID.partiel »).
QStringList fichiers(const QString &dossier) {
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Sortie {
    int code = 0;
    QString out, err;
};

// Une commande de kesmar-base, dans ce processus (donc à travers la cale).
Sortie outilBase(const QStringList &arguments) {
    Sortie s;
    QTextStream so(&s.out), se(&s.err);
    s.code = outil::Executer(arguments, so, se);
    return s;
}

// Les phrases d'échec de l'outil : une cause française, ou un refus qui nomme le fichier.
bool echecEnFrancais(const QString &err) {
    return enFrancais(err) || err.startsWith(QStringLiteral("Le fichier « ")) || err.startsWith(QStringLiteral("La copie « ")) ||
           err.startsWith(QStringLiteral("« "));
}

// Les écritures du magasin, telles que les fenêtres les appellent.
const QString kDetailsAjout = QStringLiteral("Épicerie « l'été » 100 %");

void faireOperation(const QString &operation, ModBD &bd) {
    if (operation == QLatin1String("ajout"))
        bd.AjouterTransaction(QStringLiteral("2024-03-15"), kDetailsAjout, kDepot, 12.5, 1, 2);
    else if (operation == QLatin1String("compte avec solde d'ouverture"))
        // Le compte et sa transaction « Solde initial » : deux lignes, une seule écriture.
        AjouterEntree(bd, GenreEntree::Compte, QStringLiteral("Carte « Visa »"),
                      SoldeOuverture{-250.75, QStringLiteral("2024-01-31")});
    else if (operation == QLatin1String("compte supprimé en déplaçant"))
        // 150 transactions déplacées, puis le compte supprimé.
        SupprimerEnDeplacant(bd, GenreEntree::Compte, 2, 1);
    else if (operation == QLatin1String("modification"))
        // Des détails sur plusieurs pages : plus d'écritures, plus de points de faute.
        bd.MettreAJourTransaction(150, QStringLiteral("2023-01-02"), QString(9000, QChar(u'x')), kRetrait, 99.99, 2, 0);
    else
        bd.SupprimerTransaction(100);
}

bool memesTotaux(const Totaux &a, const Totaux &b) {
    return a.totalDepots == b.totalDepots && a.totalRetraits == b.totalRetraits &&
           a.totalRestant.dixMilliemes == b.totalRestant.dixMilliemes && a.nbDepots == b.nbDepots &&
           a.nbRetraits == b.nbRetraits && a.totalDesComptes == b.totalDesComptes &&
           a.datePremiereTransaction == b.datePremiereTransaction;
}

}  // namespace

class TestFautes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ecrituresDuMagasin_data();
    void ecrituresDuMagasin();
    void ecrituresDesComptes_data();
    void ecrituresDesComptes() { ecrituresDuMagasin(); }
    void ajoutParLaFenetre_data();
    void ajoutParLaFenetre();
    void demarrageDeLaFenetre_data();
    void demarrageDeLaFenetre();
    void demarrageNEcritRien_data();
    void demarrageNEcritRien();
    void ecrituresParLeDialogue_data();
    void ecrituresParLeDialogue();
    void importDUnAncienFichier_data();
    void importDUnAncienFichier();
    void relectureDeLaConversion_data();
    void relectureDeLaConversion();
    void copieDeSecurite_data();
    void copieDeSecurite();
    void restauration_data();
    void restauration();
    void copieDuJourParLaFenetre_data();
    void copieDuJourParLaFenetre();
    void cleanupTestCase();

private:
    // Une ligne par mode de panne ; « genres » restreint aux genres d'opérations que l'essai fait.
    void modes_data(const QStringList &operations, const std::vector<Genre> &genres = {});
    // Refait l'essai pour n = 1, 2, … sur une copie neuve du modèle, jusqu'à ce que plus
    // aucune faute ne soit injectée. essai(chemin, n) arme la cale au bon moment.
    void parcourir(const QString &operation, const Mode &mode,
                   const std::function<Constat(const QString &, int)> &essai);
    // Le fichier, vu par une autre connexion : intact, lignes d'avant ou d'après, conforme à l'annonce.
    void verifierFichier(const QString &chemin, const QStringList &apres, Constat &constat, bool *ecrit = nullptr);
    QStringList etatApres(const QString &operation);

    FichierTest modele;
    QStringList avant;
    QTemporaryDir travail;
    std::map<QString, Bilan> bilans;  // par opération
};

void TestFautes::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    fautes::Installer();
    modele.compte(1, QStringLiteral("Compte chèques"));
    modele.compte(2, QStringLiteral("Épargne"));
    modele.categorie(1, QStringLiteral("Épicerie"));
    modele.categorie(2, QStringLiteral("Loyer"));
    // Assez de lignes pour un arbre à plusieurs niveaux ; la 100e a des détails sur plusieurs pages.
    Base b(modele.chemin());
    TransactionBD tr(b);
    Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                    "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int k = 1; k <= 300; ++k) {
        i.bind(1, QStringLiteral("20%1-%2-%3")
                      .arg(10 + k % 15)
                      .arg(1 + k % 12, 2, 10, QChar(u'0'))
                      .arg(1 + k % 28, 2, 10, QChar(u'0')));
        i.bind(2, k == 100 ? QString(12000, QChar(u'é')) : QStringLiteral("Opération %1").arg(k));
        i.bind(3, k % 3 ? kDepot : kRetrait);
        i.bind(4, k * 1.25);
        i.bind(5, 1 + k % 2);
        if (k % 4) i.bind(6, 1 + k % 2);
        else i.bindNull(6);
        i.executer();
        i.reinitialiser();
    }
    tr.valider();
    QString probleme;
    avant = contenu(modele.chemin(), &probleme);
    QVERIFY2(!avant.isEmpty(), qPrintable(probleme));
}

QStringList TestFautes::etatApres(const QString &operation) {
    QTemporaryDir d;
    const QString c = d.filePath(QStringLiteral("apres.db"));
    if (!QFile::copy(modele.chemin(), c)) return {};
    {
        ModBD bd(c);
        if (!bd.OuvrirBase()) return {};
        faireOperation(operation, bd);
    }
    QString probleme;
    return contenu(c, &probleme);
}

void TestFautes::verifierFichier(const QString &chemin, const QStringList &apres, Constat &constat, bool *ecrit) {
    QString probleme;
    const QStringList lignes = contenu(chemin, &probleme);
    if (!probleme.isEmpty()) {
        constat.defauts << probleme;
        return;
    }
    const bool estAvant = lignes == avant, estApres = lignes == apres;
    if (ecrit) *ecrit = estApres;
    if (!estAvant && !estApres) constat.defauts << QStringLiteral("ni l'état d'avant ni celui d'après");
    else if (constat.reussie && !estApres) constat.defauts << QStringLiteral("succès annoncé, rien d'écrit");
    else if (!constat.reussie && !estAvant) constat.defauts << QStringLiteral("échec annoncé, mais c'est écrit");
}

void TestFautes::parcourir(const QString &operation, const Mode &mode,
                           const std::function<Constat(const QString &, int)> &essai) {
    Bilan bilan;
    QStringList rapports;
    const QString chemin = travail.filePath(QStringLiteral("Transactions.db"));
    for (int n = 1; n < 100000; ++n) {
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        QVERIFY(QFile::copy(modele.chemin(), chemin));
        Constat constat = essai(chemin, n);
        fautes::Desarmer();
        if (!fautes::Declenchee()) {
            // Plus aucune faute à injecter : l'opération a dû réussir.
            if (!constat.reussie) constat.defauts << QStringLiteral("échec sans faute injectée");
            if (!constat.defauts.isEmpty())
                rapports << QStringLiteral("sans faute : ") + constat.defauts.join(QStringLiteral(", "));
            break;
        }
        ++bilan.points;
        if (constat.defauts.isEmpty()) ++bilan.survecus;
        else if (rapports.size() < 5)
            rapports << QStringLiteral("faute n° %1 : %2").arg(n).arg(constat.defauts.join(QStringLiteral(", ")));
    }
    qInfo().noquote() << QStringLiteral("%1 · %2 : %3, %4")
                             .arg(operation, mode.nom())
                             .arg(points(bilan.points), survecus(bilan.survecus));
    // Une ligne qui n'injecte aucune faute ne prouve rien : elle échoue.
    QVERIFY2(bilan.points > 0, qPrintable(QStringLiteral("aucune faute injectée (%1 · %2)").arg(operation, mode.nom())));
    Bilan &total = bilans[operation];
    total.points += bilan.points;
    total.survecus += bilan.survecus;
    QVERIFY2(rapports.isEmpty(), qPrintable(rapports.join(u'\n')));
}

void TestFautes::modes_data(const QStringList &operations, const std::vector<Genre> &genres) {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("mode");
    for (const QString &op : operations)
        for (int m = 0; m < int(std::size(kModes)); ++m)
            if (genres.empty() || std::find(genres.begin(), genres.end(), kModes[m].genre) != genres.end())
                QTest::addRow("%s · %s", qPrintable(op), qPrintable(kModes[m].nom())) << op << m;
}

// ---------------------------------------------------------------- le magasin seul

void TestFautes::ecrituresDuMagasin_data() {
    modes_data({QStringLiteral("ajout"), QStringLiteral("modification"), QStringLiteral("suppression")});
}

// Celles des comptes et catégories, qui touchent plusieurs tables en une écriture.
void TestFautes::ecrituresDesComptes_data() {
    // Une catégorie supprimée en déplaçant passe par le même déplacement que le compte.
    modes_data({QStringLiteral("compte avec solde d'ouverture"), QStringLiteral("compte supprimé en déplaçant")});
}

void TestFautes::ecrituresDuMagasin() {
    QFETCH(QString, operation);
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    const QStringList apres = etatApres(operation);
    QVERIFY(!apres.isEmpty() && apres != avant);

    parcourir(operation, m, [&](const QString &chemin, int n) {
        Constat constat;
        ModBD bd(chemin);
        if (!bd.OuvrirBase()) {
            constat.defauts << QStringLiteral("ouverture manquée : ") + bd.derniereErreur;
            return constat;
        }
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        try {
            faireOperation(operation, bd);
            constat.reussie = true;
        } catch (const ErreurBD &e) {
            if (!enFrancais(ExpliquerErreur(e))) constat.defauts << QStringLiteral("message : ") + ExpliquerErreur(e);
        } catch (const Refus &r) {
            constat.defauts << QStringLiteral("refus : ") + r.phrase();
        }
        fautes::Desarmer();
        if (!fautes::Declenchee()) return constat;

        // Le programme continue : la même connexion relit les montants…
        Totaux t;
        try {
            t = bd.LireTotaux(1);
        } catch (const ErreurBD &e) {
            constat.defauts << QStringLiteral("relecture manquée : ") + e.message();
        }
        verifierFichier(chemin, apres, constat);
        // … et ils sont ceux qu'une connexion neuve lit.
        ModBD neuve(chemin);
        if (!neuve.OuvrirBase() || !memesTotaux(t, neuve.LireTotaux(1)))
            constat.defauts << QStringLiteral("montants relus différents");
        // Un nouvel essai, disque réparé, passe.
        if (!constat.reussie) {
            try {
                faireOperation(operation, bd);
            } catch (const ErreurBD &e) {
                constat.defauts << QStringLiteral("nouvel essai manqué : ") + e.message();
            } catch (const Refus &r) {
                // Une moitié d'écriture restée (le compte sans son solde) refuse le nouvel essai.
                constat.defauts << QStringLiteral("nouvel essai refusé : ") + r.phrase();
            }
        }
        return constat;
    });
}

// ---------------------------------------------------------------- la fenêtre principale

void TestFautes::ajoutParLaFenetre_data() { modes_data({QStringLiteral("ajout par la fenêtre")}); }

void TestFautes::ajoutParLaFenetre() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    const QStringList apres = etatApres(QStringLiteral("ajout"));
    QVERIFY(!apres.isEmpty());

    parcourir(QStringLiteral("ajout par la fenêtre"), m, [&](const QString &chemin, int n) {
        Constat constat;
        ModBD bd(chemin);
        BoitesNotees boites;
        frmKesmar w(bd, boites);
        if (!w.Form_Load()) {
            constat.defauts << QStringLiteral("démarrage manqué : ") + boites.dernierTexte();
            return constat;
        }
        w.txtDateTransaction->setText(QStringLiteral("2024-03-15"));
        w.txtDetailsTransaction->setPlainText(kDetailsAjout);
        w.optDepot->setChecked(true);
        w.txtMontantTransaction->setText(QStringLiteral("12.50"));
        w.cboCompte->setCurrentIndex(w.cboCompte->findText(QStringLiteral("Compte chèques")));
        w.cboCategorie->setCurrentIndex(w.cboCategorie->findText(QStringLiteral("Loyer")));
        boites.boites.clear();

        fautes::Armer(m.genre, n, m.panne, m.persistante);
        w.cmdAjouterTransaction->click();
        fautes::Desarmer();
        if (!fautes::Declenchee()) {
            constat.reussie = boites.boites.size() == 1 && boites.boites[0].titre == QLatin1String("Information");
            return constat;
        }

        bool information = false, erreur = false;
        for (const auto &b : boites.boites) {
            if (b.titre == QLatin1String("Information") && b.icone == BoitesMessages::Icone::Information)
                information = true;
            else if (b.titre == QLatin1String("Erreur") && b.icone == BoitesMessages::Icone::Avertissement) {
                erreur = true;
                if (!enFrancais(b.texte)) constat.defauts << QStringLiteral("message : ") + b.texte;
            } else
                constat.defauts << QStringLiteral("boîte inattendue : ") + b.titre;
        }
        if (!information && !erreur) constat.defauts << QStringLiteral("aucune boîte");
        // « Information » seulement si la ligne est écrite ; sinon « Erreur » et rien d'autre.
        constat.reussie = information;
        verifierFichier(chemin, apres, constat);

        // Le programme continue : un nouveau clic, disque réparé, enregistre la transaction.
        boites.boites.clear();
        w.cmdAjouterTransaction->click();
        if (boites.boites.size() != 1 || boites.boites[0].titre != QLatin1String("Information"))
            constat.defauts << QStringLiteral("nouveau clic : ") + boites.dernierTexte();
        return constat;
    });
}

// Le démarrage ne fait que lire : ses pannes possibles sont celles des lectures et des ouvertures.
// Qu'il n'écrive ni ne synchronise rien est vérifié à part (demarrageNEcritRien).
void TestFautes::demarrageDeLaFenetre_data() {
    modes_data({QStringLiteral("démarrage de la fenêtre")}, {Genre::Lecture, Genre::Ouverture});
}

void TestFautes::demarrageNEcritRien_data() {
    QTest::addColumn<int>("genre");
    QTest::newRow("écritures") << int(Genre::Ecriture);
    QTest::newRow("synchronisations") << int(Genre::Synchro);
}

void TestFautes::demarrageNEcritRien() {
    QFETCH(int, genre);
    const QString chemin = travail.filePath(QStringLiteral("Transactions.db"));
    QFile::remove(chemin);
    QVERIFY(QFile::copy(modele.chemin(), chemin));
    ModBD bd(chemin);
    BoitesNotees boites;
    frmKesmar w(bd, boites);
    // Armée au-delà de tout compte : la cale ne fait que compter.
    fautes::Armer(Genre(genre), std::numeric_limits<int>::max(), Panne::ErreurES, false);
    QVERIFY(w.Form_Load());
    w.AfficherTotaux();
    fautes::Desarmer();
    QCOMPARE(fautes::Vues(), 0);
    QVERIFY(boites.boites.empty());
}

void TestFautes::demarrageDeLaFenetre() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    const QByteArray octetsAvant = octets(modele.chemin());

    parcourir(QStringLiteral("démarrage de la fenêtre"), m, [&](const QString &chemin, int n) {
        Constat constat;
        ModBD bd(chemin);
        BoitesNotees boites;
        frmKesmar w(bd, boites);
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        const bool demarre = w.Form_Load();
        fautes::Desarmer();
        for (const auto &b : boites.boites)
            if (b.titre != QLatin1String("Erreur") || !enFrancais(b.texte))
                constat.defauts << QStringLiteral("boîte : ") + b.titre + QStringLiteral(" ") + b.texte;
        // Démarré, ou arrêté par une boîte « Erreur » qui dit pourquoi ; démarré malgré une
        // boîte, seulement si ce sont les montants qui n'ont pas pu être calculés.
        if (!demarre && boites.boites.empty()) constat.defauts << QStringLiteral("arrêt sans explication");
        if (octets(chemin) != octetsAvant) constat.defauts << QStringLiteral("le fichier a changé");
        if (QFile::exists(chemin + QStringLiteral("-journal"))) constat.defauts << QStringLiteral("journal laissé");
        // Montants recalculés sans faute : plus aucune boîte.
        if (demarre) {
            boites.boites.clear();
            w.AfficherTotaux();
            if (!boites.boites.empty()) constat.defauts << QStringLiteral("recalcul : ") + boites.dernierTexte();
        }
        constat.reussie = true;  // rien n'est écrit au démarrage : l'état d'avant est le seul attendu
        verifierFichier(chemin, avant, constat);
        return constat;
    });
}

// ---------------------------------------------------------------- le dialogue de modification

void TestFautes::ecrituresParLeDialogue_data() {
    modes_data({QStringLiteral("modification par le dialogue"), QStringLiteral("suppression par le dialogue")});
}

void TestFautes::ecrituresParLeDialogue() {
    QFETCH(QString, operation);
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    const bool suppression = operation.startsWith(QLatin1String("suppression"));
    const QStringList apres = etatApres(suppression ? QStringLiteral("suppression") : QStringLiteral("modification"));
    QVERIFY(!apres.isEmpty());

    parcourir(operation, m, [&](const QString &chemin, int n) {
        Constat constat;
        ModBD bd(chemin);
        if (!bd.OuvrirBase()) {
            constat.defauts << QStringLiteral("ouverture manquée");
            return constat;
        }
        BoitesNotees boites;
        boites.reponseOui = true;
        bd.indexTransactionCourante = suppression ? 100 : 150;
        frmModifierTransaction dialogue(bd, boites);
        if (!dialogue.Form_Load()) {
            constat.defauts << QStringLiteral("chargement manqué : ") + boites.dernierTexte();
            return constat;
        }
        if (suppression) {
            dialogue.chkDelTransaction->setChecked(true);
        } else {
            // Les mêmes valeurs que la modification du magasin seul.
            dialogue.txtDateTransaction->setText(QStringLiteral("2023-01-02"));
            dialogue.txtDetailsTransaction->setPlainText(QString(9000, QChar(u'x')));
            dialogue.optRetrait->setChecked(true);
            dialogue.txtMontantTransaction->setText(QStringLiteral("99,99"));
            dialogue.cboCompte->setCurrentIndex(dialogue.cboCompte->findText(QStringLiteral("Épargne")));
            dialogue.cboCategorie->setCurrentIndex(0);
        }
        boites.boites.clear();
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        dialogue.cmdOK->click();
        fautes::Desarmer();
        constat.reussie = dialogue.result() == QDialog::Accepted;
        if (!fautes::Declenchee()) return constat;

        // Accepté sans boîte d'erreur, ou resté ouvert avec une boîte « Erreur » en français.
        for (const auto &b : boites.boites) {
            if (b.titre == QLatin1String("Confirmation")) continue;
            if (b.titre != QLatin1String("Erreur") || constat.reussie || !enFrancais(b.texte))
                constat.defauts << QStringLiteral("boîte : ") + b.titre + u' ' + b.texte;
        }
        if (!constat.reussie && boites.boites.size() < (suppression ? 2u : 1u)) constat.defauts << QStringLiteral("échec sans boîte");
        verifierFichier(chemin, apres, constat);
        // Le dialogue resté ouvert : OK de nouveau, disque réparé, et c'est enregistré.
        if (!constat.reussie) {
            boites.boites.clear();
            dialogue.cmdOK->click();
            if (dialogue.result() != QDialog::Accepted) constat.defauts << QStringLiteral("nouvel OK : ") + boites.dernierTexte();
        }
        return constat;
    });
}

// ---------------------------------------------------------------- kesmar-base : import, copie, restauration

void TestFautes::importDUnAncienFichier_data() { modes_data({QStringLiteral("import")}); }

void TestFautes::importDUnAncienFichier() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    const QString ancien = QStringLiteral(KESMAR_FIXTURES "/Transactions.mdb");
    // Le fichier que l'import fait sans faute.
    QStringList attendu;
    {
        QTemporaryDir d;
        const QString cible = d.filePath(QStringLiteral("Nouveau.db"));
        const Sortie s = outilBase({QStringLiteral("importer"), ancien, cible});
        QVERIFY2(s.code == 0, qPrintable(s.err));
        QString probleme;
        attendu = contenu(cible, &probleme);
        QVERIFY2(!attendu.isEmpty(), qPrintable(probleme));
    }

    parcourir(QStringLiteral("import"), m, [&](const QString &, int n) {
        Constat constat;
        QTemporaryDir d;
        const QString cible = d.filePath(QStringLiteral("Nouveau.db"));
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        const Sortie s = outilBase({QStringLiteral("importer"), ancien, cible});
        fautes::Desarmer();
        constat.reussie = s.code == 0;
        const QStringList laisses = fichiers(d.path());
        if (constat.reussie) {
            if (laisses != QStringList{QStringLiteral("Nouveau.db")}) constat.defauts << QStringLiteral("laissés : ") + laisses.join(u' ');
            QString probleme;
            if (contenu(cible, &probleme) != attendu) constat.defauts << QStringLiteral("fichier importé différent ") + probleme;
        } else {
            QString probleme;
            if (!laisses.isEmpty()) {
                // Rien de laissé : ni la cible, ni un provisoire, ni un journal.
                constat.defauts << QStringLiteral("laissés après l'échec : ") + laisses.join(u' ') + u' ' + s.err;
            }
            if (!echecEnFrancais(s.err)) constat.defauts << QStringLiteral("message : ") + s.err;
        }
        return constat;
    });
}

void TestFautes::relectureDeLaConversion_data() {
    // Une seule valeur (jamais une clé) écrite de travers par le disque, sans erreur.
    QTest::addColumn<QByteArray>("cherche");
    QTest::addColumn<QByteArray>("remplace");
    const auto gros = [](double x) {
        QByteArray b(8, '\0');
        qToBigEndian(x, b.data());
        return b;
    };
    QTest::newRow("détails") << QByteArray("Facture d'") << QByteArray("Facture D'");
    QTest::newRow("date") << QByteArray("2009-07-01") << QByteArray("2009-07-02");
    QTest::newRow("type") << QByteArray("Retrait") << QByteArray("Retrais");
    QTest::newRow("montant, au dernier bit") << gros(1234.56) << gros(std::nextafter(1234.56, 2000.0));
    QTest::newRow("nom d'un compte") << QByteArray("Visa") << QByteArray("Vise");
    QTest::newRow("nom d'une catégorie") << QByteArray("Transport") << QByteArray("Transpork");
}

void TestFautes::relectureDeLaConversion() {
    // La relecture qui prouve la copie entière compare chaque colonne de chaque ligne, sur le disque.
    QFETCH(QByteArray, cherche);
    QFETCH(QByteArray, remplace);
    const auto ancienne = outil::LireAncienneBase(QStringLiteral(KESMAR_FIXTURES "/Transactions.mdb"));
    QTemporaryDir d;
    const QString cible = d.filePath(QStringLiteral("Nouveau.db"));
    QString refus;
    fautes::Alterer(cherche, remplace);
    try {
        outil::EcrireNouvelleBase(ancienne, cible);
    } catch (const Refus &r) {
        refus = r.phrase();
    } catch (const ErreurBD &e) {
        refus = ExpliquerErreur(e);
    }
    fautes::CesserAlteration();
    QVERIFY(fautes::Alterations() > 0);
    QVERIFY2(!refus.isEmpty(), "valeur abîmée acceptée");
    QVERIFY2(refus.contains(QStringLiteral("rien n'est écrit")), qPrintable(refus));
    QCOMPARE(fichiers(d.path()), QStringList());
}

void TestFautes::copieDeSecurite_data() { modes_data({QStringLiteral("copie de sécurité")}); }

void TestFautes::copieDeSecurite() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    parcourir(QStringLiteral("copie de sécurité"), m, [&](const QString &chemin, int n) {
        Constat constat;
        const QByteArray octetsAvant = octets(chemin);
        const QString dossier = DossierSauvegardes(chemin);
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        const Sortie s = outilBase({QStringLiteral("sauvegarder"), chemin});
        fautes::Desarmer();
        constat.reussie = s.code == 0;
        const QStringList copies = fichiers(dossier);
        if (constat.reussie) {
            if (copies.size() != 1 || !copies[0].endsWith(QStringLiteral(".db")))
                constat.defauts << QStringLiteral("copies : ") + copies.join(u' ');
            else {
                QString probleme;
                if (contenu(QDir(dossier).filePath(copies[0]), &probleme) != avant)
                    constat.defauts << QStringLiteral("copie différente du fichier ") + probleme;
            }
        } else {
            if (!copies.isEmpty()) constat.defauts << QStringLiteral("laissés après l'échec : ") + copies.join(u' ');
            if (!echecEnFrancais(s.err)) constat.defauts << QStringLiteral("message : ") + s.err;
        }
        // Le fichier copié n'est jamais touché.
        if (octets(chemin) != octetsAvant) constat.defauts << QStringLiteral("le fichier source a changé");
        QDir(dossier).removeRecursively();
        return constat;
    });
}

void TestFautes::restauration_data() { modes_data({QStringLiteral("restauration")}); }

void TestFautes::restauration() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    // La copie à remettre en place : le fichier après un ajout.
    QTemporaryDir d;
    const QString copie = d.filePath(QStringLiteral("copie.db"));
    QVERIFY(QFile::copy(modele.chemin(), copie));
    {
        ModBD bd(copie);
        QVERIFY(bd.OuvrirBase());
        faireOperation(QStringLiteral("ajout"), bd);
    }
    const QByteArray octetsCopie = octets(copie);
    QString probleme;
    const QStringList apres = contenu(copie, &probleme);
    QVERIFY2(!apres.isEmpty(), qPrintable(probleme));

    parcourir(QStringLiteral("restauration"), m, [&](const QString &chemin, int n) {
        Constat constat;
        const QString dossier = DossierSauvegardes(chemin);
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        const Sortie s = outilBase({QStringLiteral("restaurer"), copie, chemin});
        fautes::Desarmer();
        constat.reussie = s.code == 0;
        if (!constat.reussie && !echecEnFrancais(s.err)) constat.defauts << QStringLiteral("message : ") + s.err;
        // Le fichier : l'ancien contenu ou celui de la copie, jamais un mélange.
        verifierFichier(chemin, apres, constat);
        // Le fichier gardé avant le remplacement, s'il est là, est entier ; aucun provisoire ne traîne.
        for (const QString &f : fichiers(dossier)) {
            if (!f.endsWith(QStringLiteral(".db")) || f.startsWith(u'.')) {
                constat.defauts << QStringLiteral("laissé : ") + f;
                continue;
            }
            QString p;
            if (contenu(QDir(dossier).filePath(f), &p) != avant) constat.defauts << QStringLiteral("copie gardée incomplète ") + p;
        }
        // Un journal peut rester quand même sa suppression échoue : SQLite le relit (ou l'ignore) à l'ouverture.
        for (const QString &f : fichiers(QFileInfo(chemin).path()))
            if (f != QFileInfo(chemin).fileName() && f != QFileInfo(chemin).fileName() + QStringLiteral("-journal"))
                constat.defauts << QStringLiteral("laissé à côté : ") + f;
        if (octets(copie) != octetsCopie) constat.defauts << QStringLiteral("la copie a changé");
        QDir(dossier).removeRecursively();
        return constat;
    });
}

void TestFautes::copieDuJourParLaFenetre_data() { modes_data({QStringLiteral("copie du jour")}); }

void TestFautes::copieDuJourParLaFenetre() {
    QFETCH(int, mode);
    const Mode m = kModes[mode];
    parcourir(QStringLiteral("copie du jour"), m, [&](const QString &chemin, int n) {
        Constat constat;
        const QByteArray octetsAvant = octets(chemin);
        const QString dossier = DossierSauvegardes(chemin);
        BoitesNotees boites;
        SauvegardeQuotidienne copie(chemin, boites);
        copie.pagesParEtape = 4;  // plusieurs étapes, comme dans le programme
        QSignalSpy fin(&copie, &SauvegardeQuotidienne::terminee);
        fautes::Armer(m.genre, n, m.panne, m.persistante);
        if (copie.Demarrer(QDate(2024, 3, 15)) && !fin.wait(20000)) constat.defauts << QStringLiteral("jamais terminée");
        fautes::Desarmer();
        constat.reussie = !fin.isEmpty() && fin.at(0).at(0).toBool();
        const QStringList copies = fichiers(dossier);
        if (constat.reussie) {
            if (!boites.boites.empty()) constat.defauts << QStringLiteral("boîte après une réussite : ") + boites.dernierTexte();
            QString probleme;
            if (copies.size() != 1 || contenu(QDir(dossier).filePath(copies.value(0)), &probleme) != avant)
                constat.defauts << QStringLiteral("copie : ") + copies.join(u' ') + probleme;
        } else {
            // Une boîte « Erreur », une seule, et le programme continue ; aucune copie à moitié faite.
            if (boites.boites.size() != 1 || boites.boites[0].titre != QLatin1String("Erreur") ||
                !enFrancais(boites.boites[0].texte))
                constat.defauts << QStringLiteral("boîtes : ") + boites.dernierTexte();
            if (!copies.isEmpty()) constat.defauts << QStringLiteral("laissés après l'échec : ") + copies.join(u' ');
        }
        if (octets(chemin) != octetsAvant) constat.defauts << QStringLiteral("le fichier source a changé");
        QDir(dossier).removeRecursively();
        return constat;
    });
}

void TestFautes::cleanupTestCase() {
    for (const auto &[operation, b] : bilans)
        qInfo().noquote() << QStringLiteral("Total %1 : %2, %3").arg(operation, points(b.points), survecus(b.survecus));
}

QTEST_MAIN(TestFautes)
#include "tst_fautes.moc"
