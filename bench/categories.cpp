// SPDX-License-Identifier: GPL-3.0-or-later
// Les propositions de catégories sur un gros registre : 10 000 lignes d'un relevé face à un
// registre d'un million de lignes (objectif 100 ms), une proposition pendant la saisie (5 ms),
// ce qu'une écriture du programme paie pour tenir l'appris à jour, et sa reconstruction.
// Le registre est fait une fois, dans un dossier temporaire, avec des libellés de banque.
#include "apprentissage.h"
#include "fonctionsSql.h"
#include "modBD.h"
#include "schema.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <memory>
#include <random>

using namespace kesmar;

namespace {

const char *const kMarchands[] = {"CARREFOUR MARKET", "LIDL", "BOULANGERIE PAUL", "PICARD SURGELES", "MONOPRIX",
                                  "BIOCOOP", "MCDONALDS", "SUSHI SHOP", "STARBUCKS", "DELIVEROO", "TOTALENERGIES",
                                  "SNCF CONNECT", "UBER", "PARKING INDIGO", "PHARMACIE DU CENTRE", "FNAC", "CINEMA UGC",
                                  "DECATHLON", "ZARA", "KIABI", "AMAZON", "NETFLIX.COM", "SPOTIFY"};
const char *const kMetiers[] = {"BOULANGERIE", "RESTAURANT", "PHARMACIE", "BRASSERIE", "HOTEL", "LIBRAIRIE",
                                "GARAGE", "FLEURISTE", "CAVE", "OPTIQUE"};
const char *const kNoms[] = {"DU MARCHE", "DES LILAS", "GAMBETTA", "DU PORT", "MARTIN", "DUBOIS", "DE LA GARE",
                             "BELLEVILLE", "ROUSSEAU", "FONTAINE", "LEROY", "DU PARC", "VOLTAIRE", "RIVOLI"};
constexpr int kCategories = 15;

// Un libellé de banque pour le marchand k, à ce jour.
QString libelle(std::mt19937 &alea, int k, const QDate &jour) {
    const int nm = static_cast<int>(std::size(kMarchands));
    QString nom;
    if (k < nm) {
        nom = QString::fromLatin1(kMarchands[k]);
    } else {
        // Les marchands vus peu souvent : un métier, un nom, et un numéro de rue.
        const int m = k - nm;
        nom = QStringLiteral("%1 %2 %3")
                  .arg(QString::fromLatin1(kMetiers[m % std::size(kMetiers)]),
                       QString::fromLatin1(kNoms[(m / std::size(kMetiers)) % std::size(kNoms)]))
                  .arg(QChar(u'A' + (m / 140) % 26)) +
              QString(QChar(u'A' + (m / 3640) % 26));
    }
    switch (alea() % 3) {
    case 0: return QStringLiteral("CB %1 %2").arg(nom, jour.toString(QStringLiteral("dd/MM")));
    case 1:
        return QStringLiteral("FACTURE CARTE DU %1 %2 CARTE 4974XXXXXXXX2335").arg(jour.toString(QStringLiteral("ddMMyy")), nom);
    default: return QStringLiteral("PRLV SEPA %1 ECH/%2 MDT/%3").arg(nom, jour.toString(QStringLiteral("ddMMyy"))).arg(alea() % 9999999);
    }
}

// Le marchand d'une ligne : souvent un habitué, parfois l'un des milliers de marchands rares.
int marchand(std::mt19937 &alea) {
    if (alea() % 4 != 0) return static_cast<int>(alea() % std::size(kMarchands));
    return static_cast<int>(std::size(kMarchands) + alea() % 20000);
}

struct Registre {
    QTemporaryDir dossier;
    QString chemin;
    explicit Registre(int n) : chemin(dossier.filePath(QStringLiteral("categories.db"))) {
        CreerBase(chemin);
        Base b(chemin);
        b.executer(QStringLiteral("INSERT INTO Compte (id, nom) VALUES (1, 'Courant')"));
        for (int c = 1; c <= kCategories; ++c)
            b.executer(QStringLiteral("INSERT INTO Categorie (id, nom) VALUES (%1, 'Catégorie %1')").arg(c));
        std::mt19937 alea(42);
        TransactionBD tr(b);
        Instruction ins(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                          "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, 'Retrait', ?, 1, ?)"));
        const QDate debut(1990, 1, 1);
        for (int k = 0; k < n; ++k) {
            const QDate jour = debut.addDays(static_cast<qint64>(k) * 12000 / n);
            const int m = marchand(alea);
            ins.reinitialiser();
            ins.bind(1, jour.toString(Qt::ISODate));
            ins.bind(2, libelle(alea, m, jour));
            ins.bind(3, static_cast<double>(alea() % 10000) / 100.0);
            ins.bind(4, m % kCategories + 1);
            ins.executer();
        }
        tr.valider();
        TransactionBD apprentissage(b);
        ReconstruireApprentissage(b);
        apprentissage.valider();
    }
};

Registre &registre() {
    static Registre r(1000000);
    return r;
}

// Les lignes d'un relevé : des libellés du même genre, dates récentes.
std::vector<QString> releve(int n, unsigned graine) {
    std::mt19937 alea(graine);
    std::vector<QString> l;
    for (int k = 0; k < n; ++k) l.push_back(libelle(alea, marchand(alea), QDate(2026, 1, 1).addDays(k % 365)));
    return l;
}

void BM_ProposerReleve10000(benchmark::State &state) {
    Base b(registre().chemin);
    EnregistrerFonctions(b);
    const std::vector<QString> lignes = releve(10000, 7);
    for (auto _ : state) {
        // Un proposeur neuf par relevé, comme à chaque aperçu : rien n'est gardé d'une fois à
        // l'autre ; une seule lecture pour tout le relevé, comme l'aperçu et l'outil.
        LectureBD lecture(b);
        Proposeur p(b);
        int sures = 0;
        for (const QString &l : lignes) sures += p.proposer(l, kRetrait, 100000, 1).sure();
        benchmark::DoNotOptimize(sures);
    }
    state.SetLabel("1 000 000 lignes");
}
BENCHMARK(BM_ProposerReleve10000)->Unit(benchmark::kMillisecond);

void BM_ProposerSaisie(benchmark::State &state) {
    Base b(registre().chemin);
    EnregistrerFonctions(b);
    Proposeur p(b);
    p.apprisUtilisable();  // l'état du fichier lu une fois, comme dans la fenêtre déjà ouverte
    // Chaque frappe donne un texte neuf : des libellés jamais vus, pour ne rien tirer du cache.
    const std::vector<QString> lignes = releve(200000, 11);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.proposer(lignes[k++ % lignes.size()], kRetrait, 100000, 1));
    }
    state.SetLabel("1 000 000 lignes");
}
BENCHMARK(BM_ProposerSaisie)->Unit(benchmark::kMicrosecond);

// Ce qu'un ajout du programme coûte de plus : l'appris tenu à jour dans la même écriture.
void BM_AjoutTenu(benchmark::State &state) {
    ModBD bd(registre().chemin);
    bd.OuvrirBase();
    for (auto _ : state)
        bd.AjouterTransaction(QStringLiteral("2026-05-01"), QStringLiteral("CB BOULANGERIE PAUL 01/05"), kRetrait, 4.5, 1, 1);
    state.SetLabel("1 000 000 lignes");
}
BENCHMARK(BM_AjoutTenu)->Unit(benchmark::kMillisecond);

void BM_Reconstruction(benchmark::State &state) {
    Base b(registre().chemin);
    EnregistrerFonctions(b);
    for (auto _ : state) {
        TransactionBD tr(b);
        ReconstruireApprentissage(b);
        tr.valider();
    }
    state.SetLabel("1 000 000 lignes");
}
BENCHMARK(BM_Reconstruction)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
