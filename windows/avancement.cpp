// SPDX-License-Identifier: GPL-3.0-or-later
#include "avancement.h"

#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace kesmar {

std::function<void(std::int64_t, std::int64_t)> AvancementDansUneBoite(QWidget *parent) {
    QPointer<QWidget> proprietaire(parent);
    auto boite = std::make_shared<std::unique_ptr<QProgressDialog>>();
    return [proprietaire, boite](std::int64_t fait, std::int64_t total) {
        if (!proprietaire) return;
        if (!*boite) {
            *boite = std::make_unique<QProgressDialog>(QStringLiteral("Mise à jour des catégories apprises…"), QString(), 0,
                                                       1000, proprietaire);
            (*boite)->setWindowTitle(QStringLiteral("Catégories apprises"));
            (*boite)->setWindowModality(Qt::ApplicationModal);
            (*boite)->setMinimumDuration(500);  // rien de montré pour un travail court
            (*boite)->setAutoClose(false);
            (*boite)->setAutoReset(false);
        }
        const int valeur = total > 0 ? static_cast<int>(fait * 1000 / total) : 1000;
        (*boite)->setValue(std::min(valeur, 1000));
        if (fait >= total) boite->reset();
    };
}

}  // namespace kesmar
