// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-generer DOSSIER N : un fichier de données réaliste de N transactions,
// pour les mesures. 8 comptes, 20 catégories, 35 années pleines, détails en
// français de longueurs variées, quelques catégories Null. Toujours les mêmes
// lignes pour un même N (graine fixe), pour comparer une mesure à l'autre. Le fichier
// est fait par CreerBase ; l'index de recherche est retiré pendant le remplissage et refait
// après, en une passe, comme « kesmar-base verifier --reparer » le fait (ses déclencheurs,
// sur des dates qui ne croissent pas tout à fait, feraient écrire à FTS5 un segment par recul).
// Un fichier déjà là est gardé : il n'est fait qu'une fois.
#include "donnees.h"
#include "recherche.h"
#include "regles.h"
#include "schema.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace kesmar;

namespace {

constexpr int kPremiereAnnee = 1990;  // voir donnees.h
constexpr int kNbAnnees = 35;  // 1990 à 2024 : la dernière année pleine est 2024
static_assert(kPremiereAnnee + kNbAnnees - 1 == mesures::kAnneeListee);

// Le compte 1 (le premier par ordre alphabétique) porte le plus de lignes.
const char *const kComptes[] = {"Chèques", "Épargne", "Marge de crédit", "Placements",
                                "REER", "Vacances", "Visa", "Compte joint"};
const int kPoidsComptes[] = {40, 10, 8, 5, 4, 3, 25, 5};

const char *const kCategories[] = {"Épicerie", "Loyer", "Salaire", "Électricité", "Téléphone",
                                   "Restaurant", "Essence", "Assurances", "Pharmacie", "Vêtements",
                                   "Loisirs", "Cadeaux", "Transport", "Impôts", "Éducation",
                                   "Santé", "Entretien", "Abonnements", "Dons", "Divers"};

const char *const kDebuts[] = {"Épicerie chez Métro", "Loyer du mois", "Paie de la quinzaine",
                               "Facture d'électricité", "Téléphone cellulaire", "Souper au restaurant",
                               "Plein d'essence", "Assurance habitation", "Pharmacie Jean Coutu",
                               "Vêtements d'hiver", "Cinéma", "Cadeau d'anniversaire",
                               "Passe d'autobus", "Acompte provisionnel", "Frais de scolarité",
                               "Dentiste", "Réparation de la voiture", "Abonnement au journal",
                               "Don à la Croix-Rouge", "Retrait au guichet", "Virement reçu",
                               "Remboursement", "Intérêts", "Dépôt mobile"};
const char *const kSuites[] = {"pour la famille", "payé comptant", "voir le reçu", "à rembourser",
                               "avec Marie-Ève", "déductible", "janvier", "février", "mars",
                               "prévu depuis longtemps", "(urgence)", "« promo » 20 %",
                               "référence n° 4521", "chèque n° 118", "épicerie de la semaine",
                               "ligne 2", "d'après l'entente", "pour l'été"};

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const long long n = args.size() == 3 ? args[2].toLongLong(&ok) : 0;
    if (!ok || n < 0) {
        std::fprintf(stderr, "Usage : kesmar-generer DOSSIER N\n");
        return 2;
    }
    // Le dossier des données est fait s'il manque (un dossier de construction neuf).
    if (!QDir().mkpath(args[1])) {
        std::fprintf(stderr, "kesmar-generer : le dossier « %s » ne peut pas être créé\n", qPrintable(args[1]));
        return 1;
    }
    const QString chemin = QDir(args[1]).filePath(mesures::NomFichier(n));
    if (QFile::exists(chemin)) return 0;
    std::printf("Génération de %lld transactions dans %s…\n", n, qPrintable(chemin));
    std::fflush(stdout);
    // Un fichier à moitié écrit ne doit jamais être pris pour un fichier fini.
    const QString provisoire = chemin + QStringLiteral(".partiel");
    QFile::remove(provisoire);
    QFile::remove(provisoire + QStringLiteral("-journal"));
    QFile::remove(provisoire + QStringLiteral("-wal"));
    QFile::remove(provisoire + QStringLiteral("-shm"));
    try {
        CreerBase(provisoire);
        {
            Base base(provisoire);
            // Connexion de l'outil seul : un gros cache pour remplir les index vite.
            base.executer(QStringLiteral("PRAGMA cache_size = -262144"));
            TransactionBD tr(base);
            SupprimerIndexRecherche(base);
            {
                Instruction c(base, QStringLiteral("INSERT INTO Compte (id, nom) VALUES (?, ?)"));
                for (int i = 0; i < 8; ++i) {
                    c.reinitialiser();
                    c.bind(1, i + 1);
                    c.bind(2, QString::fromUtf8(kComptes[i]));
                    c.executer();
                }
                Instruction k(base, QStringLiteral("INSERT INTO Categorie (id, nom) VALUES (?, ?)"));
                for (int i = 0; i < 20; ++i) {
                    k.reinitialiser();
                    k.bind(1, i + 1);
                    k.bind(2, QString::fromUtf8(kCategories[i]));
                    k.executer();
                }
            }
            std::mt19937_64 alea(20240611u + static_cast<unsigned long long>(n));
            std::discrete_distribution<int> compte(std::begin(kPoidsComptes), std::end(kPoidsComptes));
            std::uniform_int_distribution<int> pourcent(0, 99);
            std::uniform_int_distribution<int> categorie(1, 20);
            std::uniform_int_distribution<int> debut(0, static_cast<int>(std::size(kDebuts)) - 1);
            std::uniform_int_distribution<int> suite(0, static_cast<int>(std::size(kSuites)) - 1);
            std::uniform_int_distribution<int> nbSuites(0, 4);
            std::uniform_int_distribution<int> decalage(-10, 10);
            std::lognormal_distribution<double> montant(4.0, 1.2);

            const QDate premier(kPremiereAnnee, 1, 1);
            const QDate dernier(kPremiereAnnee + kNbAnnees - 1, 12, 31);
            const qint64 nbJours = premier.daysTo(dernier) + 1;

            Instruction ins(base, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                                 "TypeTransaction, MontantTransaction, idCompte, idCategorie) "
                                                 "VALUES (?, ?, ?, ?, ?, ?)"));
            const QString depot = kDepot, retrait = kRetrait;
            for (long long i = 0; i < n; ++i) {
                // Saisie à peu près chronologique, avec quelques jours d'écart de temps en temps.
                qint64 jour = n > 1 ? i * (nbJours - 1) / (n - 1) : 0;
                if (pourcent(alea) < 15) jour += decalage(alea);
                jour = std::clamp<qint64>(jour, 0, nbJours - 1);
                const QDate date = premier.addDays(jour);

                QString details;
                const int p = pourcent(alea);
                if (p >= 8) {  // 8 % sans détails
                    details = QString::fromUtf8(kDebuts[debut(alea)]);
                    for (int s = nbSuites(alea); s > 0; --s) {
                        details += u' ';
                        details += QString::fromUtf8(kSuites[suite(alea)]);
                    }
                }
                // Un mot rare pour la recherche (une ligne sur mille), sans toucher à la suite tirée.
                if (i % 1000 == 999)
                    details = details.isEmpty() ? QStringLiteral("Plombier Gagnon") : details + QStringLiteral(" — plombier Gagnon");
                const bool estDepot = pourcent(alea) < 35;
                double m = std::round(montant(alea) * 100.0) / 100.0 + 0.01;
                if (pourcent(alea) == 0) m = -m;  // un montant à contresens, de temps en temps

                ins.reinitialiser();
                ins.bind(1, date.toString(Qt::ISODate));
                ins.bind(2, details);
                ins.bind(3, estDepot ? depot : retrait);
                ins.bind(4, m);
                ins.bind(5, compte(alea) + 1);
                if (pourcent(alea) < 3) ins.bindNull(6);
                else ins.bind(6, categorie(alea));
                ins.executer();
            }
            CreerIndexRecherche(base);
            tr.valider();
        }
        QFile::remove(chemin);
        if (!QFile::rename(provisoire, chemin)) {
            std::fprintf(stderr, "kesmar-generer : impossible de renommer le fichier\n");
            return 1;
        }
    } catch (const ErreurBD &e) {
        std::fprintf(stderr, "kesmar-generer : %s\n", e.what());
        QFile::remove(provisoire);
        return 1;
    } catch (const Refus &r) {
        std::fprintf(stderr, "kesmar-generer : %s\n", qPrintable(r.phrase()));
        QFile::remove(provisoire);
        return 1;
    }
    return 0;
}
