// SPDX-License-Identifier: GPL-3.0-or-later
// Pannes du disque pendant les écritures des opérations périodiques : chaque écriture,
// synchronisation, lecture ou ouverture de fichier est mise en échec tour à tour. Après chaque
// faute : un échec dit en français, et le fichier rouvert a exactement l'état d'avant
// (transactions et comptes des occurrences) ou exactement celui d'après ; jamais un succès
// annoncé sans écriture, jamais une occurrence écrite deux fois au nouvel essai.
#include "aide_outil.h"
#include "aide_tests.h"
#include "periodiques.h"
#include "vfs_fautes.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

using namespace kesmar;
using namespace kesmar::test;
using fautes::Genre;
using fautes::Panne;

namespace {

// Tout le contenu qui compte, après un contrôle d'intégrité ; vide si le contrôle échoue.
QStringList contenu(const QString &chemin, QString *probleme) {
    QStringList lignes;
    try {
        Base b(chemin);
        Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
        if (!ic.step() || ic.texte(0) != QLatin1String("ok")) {
            *probleme = QStringLiteral("intégrité");
            return {};
        }
        Instruction tables(b, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList noms, sansRowid;
        while (tables.step()) {
            noms << tables.texte(0);
            // Les tables WITHOUT ROWID (celles de l'index de recherche FTS5) se lisent dans l'ordre de leur clé.
            if (tables.texte(1).contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)) sansRowid << tables.texte(0);
        }
        for (const QString &table : noms) {
            Instruction i(b, QStringLiteral("SELECT * FROM \"%1\"%2")
                                 .arg(table, sansRowid.contains(table) ? QString() : QStringLiteral(" ORDER BY rowid")));
            while (i.step()) {
                QStringList champs{table};
                for (int c = 0; c < i.nbColonnes(); ++c)
                    champs << (i.estNull(c) ? QStringLiteral("∅") : i.colonne(c).versTexte());
                lignes << champs.join(u'|');
            }
        }
        lignes << noms;
    } catch (const ErreurBD &e) {
        *probleme = e.message();
        return {};
    }
    return lignes;
}

bool enFrancais(const QString &t) {
    for (const char *c : {"erreur de lecture ou d'écriture du fichier", "le disque est plein",
                          "le fichier ne peut pas être ouvert", "le fichier est endommagé"})
        if (t.contains(QString::fromUtf8(c))) return true;
    return false;
}

Periodique regle(const QString &details, Rythme r) {
    Periodique p;
    p.idCompte = 1;
    p.typeTransaction = kRetrait;
    p.montant = 850;
    p.details = details;
    p.rythme = r;
    p.ancre = QDate(2027, 1, 31);
    return p;
}

const QDate kJour(2027, 6, 15);

// Les deux écritures : la première opération (qui crée la table) et l'écriture des dues.
void faire(const QString &operation, Base &b) {
    if (operation == QLatin1String("première opération")) {
        AjouterPeriodique(b, regle(QStringLiteral("Assurance"), {Unite::Mois, 3}));
        return;
    }
    std::vector<Choix> choix;
    for (const Due &d : LireDues(b, kJour)) choix.push_back({d, d.k != 2});  // une décochée
    EnregistrerDues(b, choix);
}

}  // namespace

class TestPeriodiquesFautes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ecritures_data();
    void ecritures();
    void outilParLots_data();
    void outilParLots();

private:
    QTemporaryDir travail;
};

void TestPeriodiquesFautes::initTestCase() { fautes::Installer(); }

void TestPeriodiquesFautes::ecritures_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    QTest::addColumn<bool>("persistante");
    const struct {
        Genre g;
        Panne p;
    } modes[] = {{Genre::Ecriture, Panne::ErreurES}, {Genre::Ecriture, Panne::DisquePlein},
                 {Genre::Synchro, Panne::ErreurES},  {Genre::Lecture, Panne::ErreurES},
                 {Genre::Ouverture, Panne::ErreurES}};
    for (const char *op : {"première opération", "occurrences dues"})
        for (const auto &m : modes)
            for (bool persistante : {false, true})
                QTest::addRow("%s · %s · %s · %s", op, qPrintable(fautes::NomGenre(m.g)), qPrintable(fautes::NomPanne(m.p)),
                              persistante ? "persistante" : "une fois")
                    << QString::fromUtf8(op) << int(m.g) << int(m.p) << persistante;
}

void TestPeriodiquesFautes::ecritures() {
    QFETCH(QString, operation);
    QFETCH(int, genre);
    QFETCH(int, panne);
    QFETCH(bool, persistante);

    // Le modèle : un compte, quelques transactions, et pour les dues deux opérations (cinq mois en retard).
    FichierTest modele;
    modele.compte(1, QStringLiteral("Compte chèques"));
    for (int i = 0; i < 40; ++i) modele.transaction(QStringLiteral("2026-12-01"), kDepot, 100 + i, 1, 0, QString(300, u'x'));
    if (operation != QLatin1String("première opération")) {
        Base b(modele.chemin());
        AjouterPeriodique(b, regle(QStringLiteral("Loyer"), {Unite::Mois, 1}));
        AjouterPeriodique(b, regle(QStringLiteral("Courses"), {Unite::Semaine, 1}));
    }
    QString probleme;
    const QStringList avant = contenu(modele.chemin(), &probleme);
    QVERIFY2(!avant.isEmpty(), qPrintable(probleme));
    const QString chemin = travail.filePath(QStringLiteral("Transactions.db"));
    const auto copieNeuve = [&] {
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        return QFile::copy(modele.chemin(), chemin);
    };
    QVERIFY(copieNeuve());
    {
        Base b(chemin);
        faire(operation, b);
    }
    const QStringList apres = contenu(chemin, &probleme);
    QVERIFY(!apres.isEmpty() && apres != avant);

    int points = 0;
    for (int n = 1; n < 10000; ++n) {
        QVERIFY(copieNeuve());
        bool reussie = false;
        QString message;
        {
            Base b(chemin);
            fautes::Armer(Genre(genre), n, Panne(panne), persistante);
            try {
                faire(operation, b);
                reussie = true;
            } catch (const ErreurBD &e) {
                message = ExpliquerErreur(e);
            }
            fautes::Desarmer();
        }
        if (!fautes::Declenchee()) {
            QVERIFY2(reussie, qPrintable(message));
            break;
        }
        ++points;
        if (!reussie) QVERIFY2(enFrancais(message), qPrintable(message));
        const QStringList lu = contenu(chemin, &probleme);
        QVERIFY2(!lu.isEmpty(), qPrintable(QStringLiteral("faute %1 : %2").arg(n).arg(probleme)));
        if (reussie) QVERIFY2(lu == apres, qPrintable(QStringLiteral("faute %1 : succès annoncé, rien d'écrit").arg(n)));
        else QVERIFY2(lu == avant, qPrintable(QStringLiteral("faute %1 : échec annoncé, mais c'est écrit").arg(n)));
        // Disque réparé, le nouvel essai donne exactement l'état d'après : aucune occurrence en double.
        if (!reussie) {
            Base b(chemin);
            faire(operation, b);
            QVERIFY2(contenu(chemin, &probleme) == apres, qPrintable(QStringLiteral("faute %1 : nouvel essai").arg(n)));
        }
    }
    qInfo().noquote() << QStringLiteral("%1 points de faute, tous survécus").arg(points);
    QVERIFY(points > 0);
}

void TestPeriodiquesFautes::outilParLots_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    QTest::newRow("synchronisation") << int(Genre::Synchro) << int(Panne::ErreurES);
    QTest::newRow("disque plein") << int(Genre::Ecriture) << int(Panne::DisquePlein);
}

// « kesmar-base periodiques --enregistrer » écrit une règle oubliée depuis longtemps en plusieurs
// lots, chacun en une écriture. Le disque lâche (pour de bon) en des points de toute l'exécution : ce qui
// est écrit est toujours fait de lots entiers et comptés, et le message dit combien d'occurrences
// l'étaient déjà avant l'erreur.
void TestPeriodiquesFautes::outilParLots() {
    QFETCH(int, genre);
    QFETCH(int, panne);
    constexpr int kDues = kDuesMaxParOperation + 500;  // deux lots
    FichierTest modele;
    modele.compte(1, QStringLiteral("Compte chèques"));
    {
        Base b(modele.chemin());
        Periodique p = regle(QStringLiteral("Pain"), {Unite::Jour, 1});
        p.ancre = kJour.addDays(-(kDues - 1));
        AjouterPeriodique(b, p);
    }
    const QString chemin = travail.filePath(QStringLiteral("Lots.db"));
    const QStringList commande{QStringLiteral("periodiques"), chemin, QStringLiteral("--enregistrer"),
                               QStringLiteral("--jusqua"), DateDuJour(kJour)};
    const auto copieNeuve = [&] {
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        return QFile::copy(modele.chemin(), chemin);
    };
    // Les opérations du genre que fait une exécution sans faute ; les écritures sont des centaines :
    // une quarantaine de points répartis sur toute l'exécution (les deux lots) suffit.
    QVERIFY(copieNeuve());
    fautes::Armer(Genre(genre), std::numeric_limits<int>::max(), Panne(panne), false);
    QCOMPARE(lancer(commande).code, 0);
    const int total = fautes::Vues();
    fautes::Desarmer();
    constexpr int kPoints = 40;
    std::vector<int> points;
    for (int j = 0; j < std::min(total, kPoints); ++j)
        points.push_back(total <= kPoints ? j + 1 : 1 + static_cast<int>(std::int64_t(j) * (total - 1) / (kPoints - 1)));

    bool apresUnLot = false;
    for (const int n : points) {
        QVERIFY(copieNeuve());
        fautes::Armer(Genre(genre), n, Panne(panne), true);
        const Sortie s = lancer(commande);
        fautes::Desarmer();
        QVERIFY(fautes::Declenchee());

        Base b(chemin);
        Instruction t(b, QStringLiteral("SELECT count(*), (SELECT NbPassees FROM kesmar_periodiques) FROM Transactions"));
        QVERIFY(t.step());
        const auto ecrites = t.entier(0), passees = t.entier(1);
        const QString ici = QStringLiteral("faute %1 : %2 écrites, %3 passées, « %4 »").arg(n).arg(ecrites).arg(passees).arg(s.err);
        // Jamais une occurrence écrite sans être comptée, ni l'inverse ; jamais un lot à moitié.
        QVERIFY2(ecrites == passees && (ecrites == 0 || ecrites == kDuesMaxParOperation || ecrites == kDues), qPrintable(ici));
        if (s.code == 0) {  // une faute sans conséquence (après la validation) : tout est écrit
            QVERIFY2(ecrites == kDues, qPrintable(ici));
            continue;
        }
        QVERIFY2(s.err.startsWith(QStringLiteral("Échec : ")) && enFrancais(s.err), qPrintable(ici));
        const QString deja = QStringLiteral("déjà enregistrée");
        if (ecrites == 0) {
            QVERIFY2(!s.err.contains(deja), qPrintable(ici));
        } else {
            QVERIFY2(s.err.contains(QStringLiteral("\n%1 occurrences déjà enregistrées avant l'erreur ; rien d'autre "
                                                   "n'a été écrit.").arg(ecrites)),
                     qPrintable(ici));
            apresUnLot = true;
        }
    }
    QVERIFY(apresUnLot);
}

QTEST_GUILESS_MAIN(TestPeriodiquesFautes)
#include "tst_periodiques_fautes.moc"
