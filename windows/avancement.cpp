// SPDX-License-Identifier: GPL-3.0-or-later
#include "avancement.h"

#include <QPointer>
#include <QVariant>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace kesmar {

// Turns progress reports from a long task into one modal dialog. The returned callback holds the
// dialog through a shared pointer, so its copies drive the same box. Calls do nothing when the
// parent is null or already destroyed.
Avancement AvancementDansUneBoite(QWidget *parent) {
    QPointer<QWidget> proprietaire(parent);
    auto boite = std::make_shared<std::unique_ptr<QProgressDialog>>();
    return [proprietaire, boite](const QString &quoi, std::int64_t fait, std::int64_t total) {
        if (!proprietaire) return;
        if (!*boite) {
            *boite = std::make_unique<QProgressDialog>(QString(), QString(), 0, 1000, proprietaire);
            (*boite)->setWindowModality(Qt::ApplicationModal);
            (*boite)->setMinimumDuration(500);  // rien de montré pour un travail court
            (*boite)->setAutoClose(false);
            (*boite)->setAutoReset(false);
        }
        // The property remembers the last task name, so title and label are rebuilt only when it
        // changes.
        QProgressDialog &b = **boite;
        if (b.property("quoi").toString() != quoi) {
            QString titre = quoi;
            if (!titre.isEmpty()) titre[0] = titre[0].toUpper();
            b.setWindowTitle(titre);
            b.setLabelText(QStringLiteral("Mise à jour : %1…").arg(quoi));
            b.setProperty("quoi", quoi);
        }
        // Scaled to thousandths: 250 of 2000 gives 125. A total of zero counts as complete, which
        // also avoids dividing by zero.
        const int valeur = total > 0 ? static_cast<int>(fait * 1000 / total) : 1000;
        b.setValue(std::min(valeur, 1000));
        if (fait >= total) boite->reset();  // fini : la boîte part, un travail suivant aura la sienne
    };
}

}  // namespace kesmar
