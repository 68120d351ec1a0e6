// SPDX-License-Identifier: GPL-3.0-or-later
// Copies de sécurité du fichier de données. Supprimer une transaction ne s'annule pas :
// une copie par jour, faite par la sauvegarde en ligne de SQLite sur des connexions à elle,
// dans « sauvegardes/ » à côté du fichier ; les sept plus récentes sont gardées.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_backup;

namespace kesmar {

inline constexpr int kSauvegardesGardees = 7;

// ---------------------------------------------------------------- fichiers sans écrasement

// Une erreur du système (errno) dite en français : « le disque est plein », « l'accès est refusé »…
QString TexteErrno(int e);
// Rend durable l'entrée d'un fichier dans son dossier (après link ou rename).
void SynchroniserDossier(const QString &fichier);

// Fichier provisoire propre à un processus, à côté de la cible : « .NOM.PID.partiel ».
// Un parent qui connaît le pid d'un enfant arrêté net peut ainsi le retirer.
QString CheminProvisoire(const QString &cible, qint64 pid);

// Crée un fichier vide de mode 0600 ; refuse un fichier qui existe. Lève Refus.
void CreerFichierPrive(const QString &chemin);

// Donne au fichier provisoire le nom de la cible sans jamais écraser un fichier
// (la cible apparue entre-temps est gardée et l'appel échoue). Lève Refus.
void PublierFichier(const QString &provisoire, const QString &cible);

// Retire un fichier de données et ses fichiers de journal.
void RetirerFichierBase(const QString &chemin);

// Retire du dossier les provisoires (et leurs journaux) d'un processus qui n'existe plus,
// tous, ou seulement ceux de la cible « nomCible ». Renvoie le nombre de fichiers retirés.
int RetirerProvisoiresAbandonnes(const QString &dossier, const QString &nomCible = QString());

// ---------------------------------------------------------------- copies

// « sauvegardes » dans le dossier du fichier de données.
QString DossierSauvegardes(const QString &cheminBase);
// Le même, créé au besoin (mode 0700) ; lève Refus si ce n'est pas un dossier utilisable.
QString PreparerDossierSauvegardes(const QString &cheminBase);

struct CopieSauvegarde {
    QString chemin;
    QDate jour;
    int numero = 1;  // 1 pour NOM-AAAA-MM-JJ.db, puis 2 pour NOM-AAAA-MM-JJ-2.db…
};

// Les copies du fichier (NOM-AAAA-MM-JJ[-N].db, NOM étant celui du fichier sans « .db »),
// de la plus ancienne à la plus récente. Les autres fichiers du dossier sont ignorés.
std::vector<CopieSauvegarde> ListerSauvegardes(const QString &cheminBase);

bool SauvegardeDuJourExiste(const QString &cheminBase, const QDate &jour);

// Chemin libre pour une nouvelle copie du jour : NOM-AAAA-MM-JJ.db, sinon -2, -3…
QString ProchaineSauvegarde(const QString &cheminBase, const QDate &jour);

// Supprime les copies les plus anciennes au-delà de « garder », jamais celle nommée « epargnee »
// (la copie qui vient d'être faite, même si l'horloge a reculé). Renvoie les chemins supprimés.
QStringList FaireRotation(const QString &cheminBase, const QString &epargnee = QString(),
                          int garder = kSauvegardesGardees);

// Copie en ligne d'une base vers un nouveau fichier, quelques pages à la fois, pour qu'une
// fenêtre reste disponible entre deux étapes. La source est ouverte en lecture seule ;
// la copie s'écrit dans un provisoire (0600) qui ne prend son nom qu'une fois complet.
class CopieEnLigne {
public:
    // Lève ErreurBD si la source ne s'ouvre pas, Refus si la destination existe.
    CopieEnLigne(const QString &source, const QString &destination);
    ~CopieEnLigne();  // inachevée : le provisoire est retiré
    CopieEnLigne(const CopieEnLigne &) = delete;
    CopieEnLigne &operator=(const CopieEnLigne &) = delete;

    // Copie au plus « pages » pages ; vrai quand la copie est complète et en place.
    // Une base occupée ailleurs fait attendre l'étape suivante ; trop longtemps, Refus.
    bool Etape(int pages = 64);
    bool terminee() const { return terminee_; }
    int attentes() const { return attentes_; }  // étapes de suite trouvées occupées
    int pagesTotales() const;
    int pagesRestantes() const;
    const QString &destination() const { return destination_; }

private:
    void fermer();
    QString source_, destination_, provisoire_;
    sqlite3 *src_ = nullptr;
    sqlite3 *dst_ = nullptr;
    sqlite3_backup *copie_ = nullptr;
    int attentes_ = 0;
    bool terminee_ = false;
};

// Une copie complète, d'un coup, dans « sauvegardes/ », puis la rotation. Renvoie le chemin
// de la copie. Lève Refus ou ErreurBD (rien n'est laissé à moitié écrit).
QString Sauvegarder(const QString &cheminBase, const QDate &jour, bool rotation = true);

// Copie en ligne complète d'une base vers une autre qui existe déjà (restauration) :
// la destination est remplacée en une transaction. Lève Refus ou ErreurBD.
void CopierBaseVers(const QString &source, const QString &destination);

}  // namespace kesmar
