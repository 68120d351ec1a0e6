// SPDX-License-Identifier: GPL-3.0-or-later
// Lire un fichier venu d'ailleurs dans un processus enfant.
//
// Les bibliothèques qui lisent les fichiers des autres (libmdb, libofx, libcsv…) n'ont pas été
// écrites pour des octets hostiles : un fichier abîmé peut les faire planter, boucler ou
// allouer sans fin. Elles tournent donc dans un enfant (kesmar-base dans un mode caché), avec
// des limites ; le parent ne reçoit que des octets, qu'il vérifie avant de s'en servir.
//
// Contrat de l'enfant :
//   - sa réponse sur la sortie standard (octets quelconques, vérifiés par l'appelant) ;
//   - sur la sortie d'erreur, des lignes « Progression : N % » (chaque ligne, comme chaque
//     octet de réponse, compte comme un signe de vie) ;
//   - un refus (fichier qui n'est pas du bon genre…) : une ligne « Refus : phrase » sur la
//     sortie d'erreur (voir SignalerRefus) et un code de sortie non nul ; la phrase est
//     montrée telle quelle. Toute autre fin (signal, limite, délai, code non nul sans refus,
//     réponse que l'appelant juge mal formée) donne une seule phrase : messageArret.
//
// Limites (posées dans l'enfant avant exec) : 2 Gio d'espace d'adresses (RLIMIT_AS ; sous
// AddressSanitizer, qui ne démarre pas ainsi, ASAN_OPTIONS=hard_rss_limit_mb), 10 minutes de
// processeur (RLIMIT_CPU), 30 s sans signe de vie, 1 Gio de réponse. Les tests les abaissent
// par KESMAR_ENFANT_MEMOIRE_MO, KESMAR_ENFANT_CPU_S, KESMAR_ENFANT_SANS_PROGRES_MS (jamais
// au-dessus des valeurs ci-dessus). L'enfant meurt avec son parent (PR_SET_PDEATHSIG) : il
// faut donc le lancer depuis un fil qui lui survit (le fil principal).
//
// Usage, bloquant (la boucle locale fait vivre les fenêtres et la minuterie) :
//   enfant::Enfant e(enfant::TrouverKesmarBase(dossier), {"--lire-xxx", chemin}, chemin);
//   QObject::connect(&e, &enfant::Enfant::progression, …);   // facultatif
//   enfant::Resultat r = e.Executer();
//   if (!r.reussi()) → r.message ;
//   si r.sortie ne passe pas la vérification de l'appelant : e.RefuserReponse(r) → r.message.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <cstdio>

namespace kesmar::enfant {

struct Limites {
    std::int64_t memoireMo = 2048;
    int cpuSecondes = 600;
    int sansProgresMs = 30000;
    std::int64_t sortieMaxOctets = std::int64_t(1) << 30;
    // Les valeurs ci-dessus, abaissées par les variables d'environnement.
    static Limites ParDefaut();
};

enum class Issue {
    Reussi,            // code 0 ; r.sortie est la réponse (encore à vérifier)
    Refus,             // l'enfant a refusé le fichier : r.message est sa phrase
    Signal,            // tué par un signal (plantage)
    Memoire,           // limite de mémoire atteinte
    Processeur,        // limite de temps de processeur atteinte
    SansProgres,       // aucun signe de vie pendant sansProgresMs
    SortieTropLongue,  // réponse au-delà de sortieMaxOctets
    Echec,             // code non nul sans refus
    ReponseMalFormee,  // marquée par l'appelant (RefuserReponse)
    Annule,            // Annuler() appelé
    NonLance,          // le programme n'a pas pu être lancé
};

struct Resultat {
    Issue issue = Issue::NonLance;
    int code = -1;      // code de sortie (fin normale)
    int signal = 0;     // signal qui a tué l'enfant
    QByteArray sortie;  // réponse de l'enfant
    QStringList erreurs;  // lignes de sa sortie d'erreur, hors progression (les dernières)
    QString message;    // phrase française qui nomme le fichier ; vide si Reussi
    qint64 pid = 0;     // pour retirer ce que l'enfant aurait laissé sous son numéro
    bool reussi() const { return issue == Issue::Reussi; }
};

// Préfixe des lignes de progression et des refus sur la sortie d'erreur de l'enfant.
inline const QString kProgression = QStringLiteral("Progression : ");
inline const QString kRefus = QStringLiteral("Refus : ");

// Le pourcentage d'une ligne de progression (« Progression : 37 % »), -1 sinon.
int LireProgression(const QString &ligne);

// Côté enfant : écrit la ligne de refus sur la sortie d'erreur (une ligne, sans saut de ligne).
void SignalerRefus(const QString &phrase);
// Côté enfant : une ligne de progression sur la sortie d'erreur.
void SignalerProgression(int pourcent);
// Côté enfant, au début : réserve la sortie standard à la réponse et rend le canal où l'écrire ;
// ce que les bibliothèques écriraient ensuite sur stdout (libmdb, libofx le font) part sur la
// sortie d'erreur au lieu de se mêler à la réponse. nullptr si c'est impossible.
std::FILE *ReserverSortieReponse();
// Écrit la réponse entière sur ce canal ; faux si elle n'a pas pu partir.
bool EcrireReponse(std::FILE *canal, const QByteArray &reponse);

// Côté enfant : la panne que le lecteur doit jouer (« dormir », « sans-garde »…), vide sauf dans
// l'outil construit pour les tests, seul à la poser (depuis KESMAR_ENFANT_ESSAI) : les
// programmes livrés n'en ont aucune.
QByteArray EssaiDemande();
void PoserEssai(const QByteArray &essai);

// kesmar-base : à côté du programme (installé), dans ../base (dossier de construction), ou
// dans le PATH. "" s'il est introuvable.
QString TrouverKesmarBase(const QString &dossierProgramme);

class Enfant : public QObject {
    Q_OBJECT
public:
    // « fichier » : le fichier lu, nommé par les messages.
    Enfant(QString programme, QStringList arguments, QString fichier, QObject *parent = nullptr);
    ~Enfant() override;

    Limites limites = Limites::ParDefaut();
    // Phrases des fins manquées ; %1 est le fichier.
    QString messageArret = QStringLiteral("La lecture de « %1 » a échoué : le lecteur s'est arrêté en lisant ce fichier, "
                                          "qui est peut-être endommagé ; rien n'a été écrit.");
    QString messageAnnule = QStringLiteral("La lecture de « %1 » a été interrompue ; rien n'a été écrit.");
    QString messageNonLance = QStringLiteral("Le lecteur « %2 » n'a pas pu être lancé pour lire « %1 ».");
    // Faux : l'enfant est un outil ordinaire dont la dernière ligne d'erreur est la phrase d'un
    // refus (code 1 ou 2), sans préfixe « Refus : ».
    bool refusMarques = true;
    // Variables ajoutées à l'environnement de l'enfant (NOM=valeur).
    QStringList environnement;

    void Demarrer();
    // Arrête l'enfant ; le résultat sera Annule.
    void Annuler();
    bool enCours() const { return processus_.state() != QProcess::NotRunning || !fini_; }
    // Attend la fin (boucle locale d'événements) et rend le résultat.
    Resultat Attendre();
    Resultat Executer() {
        Demarrer();
        return Attendre();
    }
    // La réponse n'a pas passé la vérification de l'appelant : le résultat devient ReponseMalFormee.
    void RefuserReponse(Resultat &r) const;

signals:
    void progression(int pourcent);
    void termine();

private:
    void lireSortie();
    void lireErreurs();
    void ligneErreur(const QByteArray &ligne);
    void arreter(Issue pourquoi);
    void fin();

    QString programme_;
    QStringList arguments_;
    QString fichier_;
    QProcess processus_;
    QTimer veille_;
    Resultat r_;
    QByteArray resteErreurs_;
    QString refus_;
    Issue arret_ = Issue::Reussi;  // arrêt décidé par le parent
    bool demarre_ = false, fini_ = true;
};

}  // namespace kesmar::enfant
